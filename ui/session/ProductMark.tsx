// The product mark: a rounded dark tile with a line drawing of a small network around an "n".
export function ProductMark() {
  return (
    <div
      className="flex h-16 w-16 items-center justify-center rounded-2xl bg-[#101828] shadow-sm"
      aria-hidden="true"
    >
      <svg
        width="40"
        height="40"
        viewBox="0 0 40 40"
        fill="none"
        stroke="#7C86FF"
        strokeWidth="2.5"
        strokeLinecap="round"
        strokeLinejoin="round"
      >
        <path d="M11 29V17a9 9 0 0 1 18 0v12" />
        <circle cx="11" cy="11" r="2.5" />
        <circle cx="29" cy="33" r="2.5" />
        <path d="M13 12.5 17 15" />
      </svg>
    </div>
  );
}

// The product mark: a rounded dark tile with a line drawing of an "n" and a spark beside it.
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
        <path d="M10 31V20a8 8 0 0 1 16 0v11" />
        <path d="M31 6v6M28 9h6" />
      </svg>
    </div>
  );
}

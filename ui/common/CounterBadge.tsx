import { memo } from "react";

/** The number as shown in a counter badge: "9+" above 9. */
export function badgeText(count: number): string {
  return count > 9 ? "9+" : String(count);
}

export const CounterBadge = memo(function CounterBadge({
  count,
  tone = "neutral",
  className = "",
}: {
  count: number;
  tone?: "neutral" | "mention";
  className?: string;
}) {
  if (count <= 0) return null;
  const colours = tone === "mention" ? "bg-red-500 text-white" : "bg-indigo-600 text-white";
  return (
    <span
      data-testid="counter-badge"
      className={`inline-flex h-[1.125rem] min-w-[1.125rem] items-center justify-center rounded-full px-1 text-[0.6875rem] leading-none font-semibold ${colours} ${className}`}
    >
      {badgeText(count)}
    </span>
  );
});

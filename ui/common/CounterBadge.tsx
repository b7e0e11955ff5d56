import { memo } from "react";

/** The number as shown in a counter badge: "9+" above 9. */
export function badgeText(count: number): string {
  return count > 9 ? "9+" : String(count);
}

/** What a badge shows and its accessible name (the visible text may be "9+" or "@3"). */
export interface BadgeContent {
  text: string;
  label: string;
}

// Each tone keeps white text at AA contrast; "quiet" is the muted count of the dark sidebar.
const TONES = {
  unread: "bg-indigo-600 text-white",
  mention: "bg-red-600 text-white",
  quiet: "bg-white/10 text-slate-300",
} as const;

const SIZES = {
  sm: "h-[1.125rem] min-w-[1.125rem] px-1.5 text-[0.6875rem]",
  md: "h-5 min-w-5 px-1.5 text-xs",
} as const;

export type BadgeTone = keyof typeof TONES;

/** The one counter pill of the app; nothing at all without content. */
export const CounterBadge = memo(function CounterBadge({
  content,
  tone = "unread",
  size = "sm",
  testId = "counter-badge",
}: {
  content: BadgeContent | null;
  tone?: BadgeTone;
  size?: keyof typeof SIZES;
  testId?: string;
}) {
  if (!content) return null;
  return (
    <span
      role="img"
      aria-label={content.label}
      data-testid={testId}
      className={`inline-flex shrink-0 items-center justify-center rounded-full leading-none font-semibold tabular-nums ${SIZES[size]} ${TONES[tone]}`}
    >
      {content.text}
    </span>
  );
});

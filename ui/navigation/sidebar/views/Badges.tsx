import type { BadgeContent } from "../logic/badges";

const TONES = {
  unread: "bg-indigo-500 text-white",
  mention: "bg-red-500 text-white",
  count: "bg-white/10 text-slate-300",
} as const;

/** A counter pill with its own accessible name (the visible text may be "9+"). */
export function SidebarBadge({
  content,
  tone,
  testId,
}: {
  content: BadgeContent;
  tone: keyof typeof TONES;
  testId?: string;
}) {
  return (
    <span
      role="img"
      aria-label={content.label}
      data-testid={testId}
      className={`inline-flex h-[1.125rem] min-w-[1.125rem] shrink-0 items-center justify-center rounded-full px-1.5 text-[0.6875rem] leading-none font-semibold tabular-nums ${TONES[tone]}`}
    >
      {content.text}
    </span>
  );
}

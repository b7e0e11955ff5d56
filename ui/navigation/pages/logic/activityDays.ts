// The activity feed's day headings and times, in the interface language like every date shown.

import type { ActivityItem, Instant } from "../../../api/types";
import { dayKindOf, formatDayDate, formatTime, type DayKind } from "../../../common/dateTime";

export type DayLabelKind = DayKind;

export interface DayLabel {
  kind: DayLabelKind;
  /** The formatted date; for today and yesterday the caller shows the catalogue text. */
  text: string;
}

export function dayLabelOf(instant: Instant, now: Date): DayLabel {
  const date = new Date(instant);
  if (Number.isNaN(date.getTime())) return { kind: "date", text: "" };
  return { kind: dayKindOf(date, now), text: formatDayDate(date, now) };
}

export type FeedEntry =
  | { type: "heading"; key: string; label: DayLabel }
  | { type: "item"; key: string; item: ActivityItem };

function sameLabel(a: DayLabel, b: DayLabel): boolean {
  return a.kind === b.kind && (a.kind !== "date" || a.text === b.text);
}

/** The items in the server's order, a heading before each change of day label. */
export function withDayHeadings(items: readonly ActivityItem[], now: Date): FeedEntry[] {
  const entries: FeedEntry[] = [];
  let previous: DayLabel | null = null;
  for (const item of items) {
    const label = dayLabelOf(item.createdAt, now);
    if (!previous || !sameLabel(previous, label)) {
      entries.push({ type: "heading", key: `day-${entries.length}`, label });
    }
    entries.push({ type: "item", key: item.id, item });
    previous = label;
  }
  return entries;
}

export function timeOfDay(instant: Instant): string {
  return formatTime(instant);
}

/** The list after a load: the answer's items, else on failure what was already shown. */
export function feedAfterLoad(
  current: readonly ActivityItem[] | null,
  answer: { ok: true; items: readonly ActivityItem[] | null | undefined } | { ok: false },
): readonly ActivityItem[] {
  if (answer.ok) return answer.items ?? [];
  return current ?? [];
}

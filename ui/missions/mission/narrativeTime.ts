// Times and day separators of the narrative, from the event instants (ISO texts), through the
// application's one date rule.
import { formatDayLabel, formatTime, sameLocalDay } from "../../common/dateTime";

const parse = (at: string | null | undefined): Date | null => {
  if (!at) return null;
  const d = new Date(at);
  return Number.isNaN(d.getTime()) ? null : d;
};

export function sameDay(a: string | null | undefined, b: string | null | undefined): boolean {
  const x = parse(a);
  const y = parse(b);
  return !!x && !!y && sameLocalDay(x, y);
}

/** "Aujourd'hui", "Hier", or the day written out ("lundi 3 mars"). */
export function dayLabel(at: string, now: Date = new Date()): string {
  const d = parse(at);
  return d ? formatDayLabel(d, now) : "";
}

export function timeLabel(at: string): string {
  return formatTime(at);
}

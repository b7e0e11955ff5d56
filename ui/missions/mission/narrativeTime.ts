// Times and day separators of the narrative, in French.

const parse = (at: string | null | undefined): Date | null => {
  if (!at) return null;
  const d = new Date(at);
  return Number.isNaN(d.getTime()) ? null : d;
};

export function sameDay(a: string | null | undefined, b: string | null | undefined): boolean {
  const x = parse(a);
  const y = parse(b);
  return !!x && !!y && x.toDateString() === y.toDateString();
}

const weekdayDate = new Intl.DateTimeFormat("fr-FR", {
  weekday: "long",
  day: "numeric",
  month: "long",
});
const hourMinute = new Intl.DateTimeFormat("fr-FR", { hour: "2-digit", minute: "2-digit" });

export function dayLabel(at: string, now: Date = new Date()): string {
  const d = parse(at);
  if (!d) return "";
  if (d.toDateString() === now.toDateString()) return "Aujourd'hui";
  const yesterday = new Date(now);
  yesterday.setDate(now.getDate() - 1);
  if (d.toDateString() === yesterday.toDateString()) return "Hier";
  return weekdayDate.format(d);
}

export function timeLabel(at: string): string {
  const d = parse(at);
  return d ? hourMinute.format(d) : "";
}

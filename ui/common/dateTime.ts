// Dates and times in the interface language, never the system locale: one formatter per shape,
// built once (formatters are costly to make and the message list formats on every row).
import { ACTIVE_LANGUAGE, translate } from "../i18n";

const LOCALES: Record<string, string> = { fr: "fr-FR", en: "en-GB" };

/** The BCP 47 locale of the interface language. */
export const INTERFACE_LOCALE = LOCALES[ACTIVE_LANGUAGE] ?? ACTIVE_LANGUAGE;

const timeFormat = new Intl.DateTimeFormat(INTERFACE_LOCALE, {
  hour: "2-digit",
  minute: "2-digit",
  hourCycle: "h23",
});
const dayFormat = new Intl.DateTimeFormat(INTERFACE_LOCALE, {
  weekday: "long",
  month: "long",
  day: "numeric",
});
const dayWithYearFormat = new Intl.DateTimeFormat(INTERFACE_LOCALE, {
  weekday: "long",
  month: "long",
  day: "numeric",
  year: "numeric",
});
const longDateFormat = new Intl.DateTimeFormat(INTERFACE_LOCALE, {
  year: "numeric",
  month: "long",
  day: "numeric",
});
const shortDateFormat = new Intl.DateTimeFormat(INTERFACE_LOCALE, {
  year: "numeric",
  month: "2-digit",
  day: "2-digit",
});

function toDate(instant: string | Date): Date | null {
  const date = typeof instant === "string" ? new Date(instant) : instant;
  return Number.isNaN(date.getTime()) ? null : date;
}

/** Two-digit hours and minutes on a 24-hour clock ("17:25"); empty for an unreadable instant. */
export function formatTime(instant: string | Date): string {
  const date = toDate(instant);
  return date ? timeFormat.format(date) : "";
}

/** The calendar date alone ("10/12/2026"). */
export function formatShortDate(instant: string | Date): string {
  const date = toDate(instant);
  return date ? shortDateFormat.format(date) : "";
}

/** Day, full month and year ("3 juin 2025"). */
export function formatLongDate(instant: string | Date): string {
  const date = toDate(instant);
  return date ? longDateFormat.format(date) : "";
}

export function sameLocalDay(a: Date, b: Date): boolean {
  return (
    a.getFullYear() === b.getFullYear() &&
    a.getMonth() === b.getMonth() &&
    a.getDate() === b.getDate()
  );
}

export type DayKind = "today" | "yesterday" | "date";

export function dayKindOf(date: Date, now: Date): DayKind {
  if (sameLocalDay(date, now)) return "today";
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  return sameLocalDay(date, yesterday) ? "yesterday" : "date";
}

/** Full weekday, full month and day ("jeudi 10 décembre"); the year only when not the current one. */
export function formatDayDate(date: Date, now: Date): string {
  return (date.getFullYear() === now.getFullYear() ? dayFormat : dayWithYearFormat).format(date);
}

/** "Aujourd'hui", "Hier", or the day written out. */
export function formatDayLabel(date: Date, now: Date): string {
  switch (dayKindOf(date, now)) {
    case "today":
      return translate("common.today", { defaultValue: "Aujourd'hui" });
    case "yesterday":
      return translate("common.yesterday", { defaultValue: "Hier" });
    default:
      return formatDayDate(date, now);
  }
}

import { describe, expect, it } from "vitest";
import { formatDayDate, formatDayLabel, formatLongDate, formatTime } from "./dateTime";
import { filterEmoji } from "./emojiSet";

describe("dates and times in the interface language", () => {
  const now = new Date(2026, 11, 15, 12, 0);
  it("writes 24-hour two-digit times, never AM/PM", () => {
    expect(formatTime(new Date(2026, 11, 10, 17, 25))).toBe("17:25");
    expect(formatTime(new Date(2026, 11, 10, 5, 7))).toBe("05:07");
    expect(formatTime("not a date")).toBe("");
  });

  it.each([
    { date: new Date(2026, 11, 15, 0, 1), label: "Aujourd'hui" },
    { date: new Date(2026, 11, 14, 23, 59), label: "Hier" },
    { date: new Date(2026, 11, 10, 9, 0), label: "jeudi 10 décembre" },
    { date: new Date(2025, 5, 3, 9, 0), label: "mardi 3 juin 2025" },
  ])("labels $date as $label", ({ date, label }) => {
    expect(formatDayLabel(date, now)).toBe(label);
  });

  it("keeps French month names for the long date", () => {
    expect(formatLongDate(new Date(2025, 5, 3))).toBe("3 juin 2025");
    expect(formatDayDate(new Date(2026, 0, 1), now)).toBe("jeudi 1 janvier");
  });
});

describe("emoji search", () => {
  it.each([
    ["heart", ["😍", "🥰", "❤️"]],
    ["Thumbs", ["👍", "👎"]],
    ["xyz", []],
  ])("%s finds %j", (search, found) => {
    expect(filterEmoji(search).map((entry) => entry.emoji)).toEqual(found);
  });

  it("keeps all 48 for a blank search", () => {
    expect(filterEmoji("  ")).toHaveLength(48);
  });
});

import { describe, expect, it } from "vitest";
import type { ActivityItem, Channel } from "../../../api/types";
import { dayLabelOf, feedAfterLoad, timeOfDay, withDayHeadings } from "./activityDays";
import { channelIdOfDraftKey, draftRows } from "./draftList";
import { removeDraftEverywhere } from "./removeDraft";
import { previewLine, unreadRows } from "./unreadList";

const A = "aa11-22";
const B = "bb33-44";
const C = "cc55-66";

function channel(id: string, extra: Partial<Channel> = {}): Channel {
  return { id, name: `name-${id}`, channelType: "public", ...extra };
}

describe("unread rows", () => {
  const channels = [
    channel(A, { lastMessageAt: "2026-12-10T10:00:00Z" }),
    channel(B, { hidden: true, lastMessageAt: "2026-12-12T10:00:00Z" }),
    channel(C, { notificationPreference: "muted", createdAt: "2026-12-11T10:00:00Z" }),
    channel("dd77", { lastMessageAt: "2026-12-14T10:00:00Z" }),
  ];
  const rows = unreadRows(channels, { [A]: 2, [B]: 12, [C]: 5, dd77: 0 }, { [A]: 1 });

  it("keeps channels with news, hidden ones too, most recent first (creation as fallback)", () => {
    expect(rows.map((row) => row.channel.id)).toEqual([B, C, A]);
  });

  it.each([
    {
      id: A,
      unread: { text: "2", label: "2 non lus" },
      mention: { text: "@1", label: "1 mention" },
    },
    { id: B, unread: { text: "9+", label: "12 non lus" }, mention: null },
    // A muted channel without mentions is listed, with no badge at all.
    { id: C, unread: null, mention: null },
  ])("badges of $id", ({ id, unread, mention }) => {
    const row = rows.find((candidate) => candidate.channel.id === id)!;
    expect(row.unread).toEqual(unread);
    expect(row.mention).toEqual(mention);
  });

  it("lists a channel with mentions only", () => {
    expect(unreadRows([channel(A)], {}, { [A]: 3 })).toHaveLength(1);
  });

  it.each([
    [{ channelType: "public", lastMessagePreview: "hi", lastMessageSenderName: "Ana" }, "Ana : hi"],
    [{ channelType: "direct", lastMessagePreview: "hi", lastMessageSenderName: "Ana" }, "hi"],
    [{ channelType: "private", lastMessagePreview: "hi" }, "hi"],
    [{ channelType: "public", lastMessageSenderName: "Ana" }, null],
  ] as const)("preview line of %o is %o", (fields, expected) => {
    expect(previewLine(fields)).toBe(expected);
  });
});

describe("draft rows", () => {
  it.each([
    ["norvex_draft_aa11-22", "aa11-22"],
    ["norvex_draft_aa11-22_bb33", "aa11-22"],
    ["norvex_draft_", null],
    ["other_norvex_draft_aa11", null],
    ["norvex_draft_XYZ", null],
  ])("the key %s belongs to %s", (key, expected) => {
    expect(channelIdOfDraftKey(key)).toBe(expected);
  });

  it("gives one row per key in map order, with the channel when the store has it", () => {
    const rows = draftRows(
      {
        [`norvex_draft_${A}_${B}`]: "thread",
        "not-a-draft": "x",
        [`norvex_draft_${A}`]: "chan",
        [`norvex_draft_${C}`]: "gone",
      },
      [channel(A)],
    );
    expect(rows.map((row) => [row.key, row.channelId, row.channel?.name, row.text])).toEqual([
      [`norvex_draft_${A}_${B}`, A, `name-${A}`, "thread"],
      [`norvex_draft_${A}`, A, `name-${A}`, "chan"],
      [`norvex_draft_${C}`, C, undefined, "gone"],
    ]);
  });

  it("drops the held draft even when storage refuses the removal", () => {
    const held: string[] = [];
    removeDraftEverywhere("k", {
      removeStored: () => {
        throw new Error("refused");
      },
      removeHeld: (key) => held.push(key),
    });
    expect(held).toEqual(["k"]);
  });
});

function item(id: string, createdAt: string): ActivityItem {
  return { id, kind: "mention", channelId: A, channelName: "general", createdAt };
}

describe("activity day headings", () => {
  const now = new Date(2026, 11, 15, 14, 0);
  const at = (day: number, hour: number) => new Date(2026, 11, day, hour, 0).toISOString();

  it.each([
    [at(15, 0), "today"],
    [at(14, 23), "yesterday"],
    [at(13, 12), "date"],
  ])("%s is %s", (instant, kind) => {
    expect(dayLabelOf(instant, now).kind).toBe(kind);
  });

  const headings = (items: ActivityItem[]) =>
    withDayHeadings(items, now).flatMap((entry) =>
      entry.type === "heading" ? [entry.label.kind] : [],
    );

  it.each([
    {
      name: "two of the same day share one heading",
      items: [item("1", at(15, 9)), item("2", at(15, 8))],
      expected: ["today"],
    },
    {
      name: "yesterday between two of today gives three headings",
      items: [item("1", at(15, 9)), item("2", at(14, 9)), item("3", at(15, 8))],
      expected: ["today", "yesterday", "today"],
    },
    {
      name: "two older days each get their own date",
      items: [item("1", at(12, 9)), item("2", at(11, 9))],
      expected: ["date", "date"],
    },
  ])("$name", ({ items, expected }) => {
    expect(headings(items)).toEqual(expected);
  });

  it("keeps the server's order of items", () => {
    const entries = withDayHeadings([item("2", at(15, 8)), item("1", at(15, 9))], now);
    expect(entries.flatMap((entry) => (entry.type === "item" ? [entry.item.id] : []))).toEqual([
      "2",
      "1",
    ]);
  });
});

describe("activity list after a load", () => {
  const shown = [item("1", "2026-12-15T10:00:00Z")];
  it.each([
    {
      name: "success replaces the list",
      current: shown,
      answer: { ok: true as const, items: [] },
      expected: [],
    },
    {
      name: "absent items mean an empty list",
      current: null,
      answer: { ok: true as const, items: undefined },
      expected: [],
    },
    {
      name: "failure keeps what was shown",
      current: shown,
      answer: { ok: false as const },
      expected: shown,
    },
    {
      name: "failure before any load gives an empty list",
      current: null,
      answer: { ok: false as const },
      expected: [],
    },
  ])("$name", ({ current, answer, expected }) => {
    expect(feedAfterLoad(current, answer)).toEqual(expected);
  });
});

describe("activity dates and times", () => {
  it("are written in the interface language, on a 24-hour clock", () => {
    const now = new Date(2026, 11, 15, 12, 0);
    const sunday = new Date(2026, 11, 13, 20, 46).toISOString();
    expect(dayLabelOf(sunday, now)).toEqual({ kind: "date", text: "dimanche 13 décembre" });
    expect(timeOfDay(sunday)).toBe("20:46");
    expect(timeOfDay("not a date")).toBe("");
  });
});

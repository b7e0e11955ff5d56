import { describe, expect, it } from "vitest";
import type { NotificationPreference } from "../../../api/types";
import { mentionBadge, rowMarks, unreadBadge } from "./badges";

describe("counter badges", () => {
  it.each([
    [0, null],
    [-1, null],
    [1, { text: "1", label: "1 non lu" }],
    [3, { text: "3", label: "3 non lus" }],
    [9, { text: "9", label: "9 non lus" }],
    [10, { text: "9+", label: "10 non lus" }],
  ])("shows %i unread as %j", (count, badge) => {
    expect(unreadBadge(count)).toEqual(badge);
  });

  it.each([
    [0, null],
    [3, { text: "@3", label: "3 mentions" }],
    [42, { text: "@9+", label: "42 mentions" }],
  ])("shows %i mentions as %j", (count, badge) => {
    expect(mentionBadge(count)).toEqual(badge);
  });
});

describe("row marks", () => {
  type Case = [
    name: string,
    preference: NotificationPreference | null,
    unread: number,
    mentions: number,
    draft: boolean,
    expected: { hasNews: boolean; unread: string | null; mention: string | null; draft: boolean },
  ];
  const cases: Case[] = [
    [
      "quiet channel",
      null,
      0,
      0,
      false,
      { hasNews: false, unread: null, mention: null, draft: false },
    ],
    [
      "unread channel",
      "all_messages",
      4,
      0,
      false,
      { hasNews: true, unread: "4", mention: null, draft: false },
    ],
    [
      "muted channel with 12 unread",
      "muted",
      12,
      0,
      false,
      { hasNews: false, unread: null, mention: null, draft: false },
    ],
    [
      "muted channel with 3 mentions",
      "muted",
      12,
      3,
      false,
      { hasNews: true, unread: null, mention: "@3", draft: false },
    ],
    [
      "draft without news",
      null,
      0,
      0,
      true,
      { hasNews: false, unread: null, mention: null, draft: true },
    ],
    [
      "draft with news",
      null,
      2,
      0,
      true,
      { hasNews: true, unread: "2", mention: null, draft: false },
    ],
    [
      "muted draft with unread",
      "muted",
      5,
      0,
      true,
      { hasNews: false, unread: null, mention: null, draft: true },
    ],
  ];

  it.each(cases)("marks a %s", (_name, preference, unread, mentions, draft, expected) => {
    const marks = rowMarks({ notificationPreference: preference }, unread, mentions, draft);
    expect({
      hasNews: marks.hasNews,
      unread: marks.unread?.text ?? null,
      mention: marks.mention?.text ?? null,
      draft: marks.showDraft,
    }).toEqual(expected);
  });
});

import { describe, expect, it } from "vitest";
import {
  mentionsUser,
  messagePreviewText,
  notificationBodyText,
  transcriptText,
} from "./plainText";

const SAMPLE = "**Hello** @[Bob](1a2b) see #[dev](3c4d)";

describe("plain-text forms of one text", () => {
  it.each([
    ["list preview", messagePreviewText, "Hello Bob see dev"],
    ["notification body", notificationBodyText, "Hello @Bob see @dev"],
    ["transcript", transcriptText, "**Hello** @Bob see #dev"],
  ])("%s", (_, form, expected) => {
    expect(form(SAMPLE)).toBe(expected);
  });
});

describe("messagePreviewText", () => {
  it.each([
    ["document token by its label", "see +[Plan.pdf](9f)", "see Plan.pdf"],
    ["Markdown marks removed", "# Title\n> *quoted* _x_ ~~y~~ `z`", "Title quoted x y z"],
    ["brackets and parentheses kept", "[link](https://a.b)", "[link](https://a.b)"],
    ["white space collapsed and trimmed", "  a \n\n\t b  ", "a b"],
    ["upper-case id is not a token", "@[Bob](1A2B)", "@[Bob](1A2B)"],
    ["absent text", undefined, ""],
  ])("%s", (_, input, expected) => {
    expect(messagePreviewText(input)).toBe(expected);
  });

  it("keeps 80 characters whole and cuts 81 to 79 plus an ellipsis", () => {
    expect(messagePreviewText("a".repeat(80))).toBe("a".repeat(80));
    expect(messagePreviewText("a".repeat(81))).toBe(`${"a".repeat(79)}\u2026`);
  });

  // Guards against cutting an emoji in half, which leaves an unpaired surrogate on screen.
  it("counts an emoji as one character", () => {
    expect(messagePreviewText("\u{1F600}".repeat(80))).toBe("\u{1F600}".repeat(80));
    expect(messagePreviewText("\u{1F600}".repeat(81))).toBe(`${"\u{1F600}".repeat(79)}\u2026`);
  });
});

describe("notificationBodyText", () => {
  it("reads a link as its label and keeps the author's own parentheses", () => {
    expect(notificationBodyText("read [the doc](https://x.y/z) now (urgent)")).toBe(
      "read the doc now (urgent)",
    );
  });

  it("keeps a hostile run of unclosed links and brackets as typed, cut to the limit", () => {
    const body = notificationBodyText('[a](b "'.repeat(5000) + "[".repeat(20000));
    expect(body).toBe('[a](b "'.repeat(18).slice(0, 120));
  });

  it("keeps at most 120 characters, without an ellipsis", () => {
    expect(notificationBodyText("b".repeat(130))).toBe("b".repeat(120));
  });

  it("is empty for an absent text", () => {
    expect(notificationBodyText(null)).toBe("");
  });
});

describe("transcriptText", () => {
  it("keeps each sigil and changes nothing else", () => {
    expect(transcriptText("+[Plan.pdf](9f) for @[Alice](0f3c-9a)\n*now*")).toBe(
      "+Plan.pdf for @Alice\n*now*",
    );
  });
});

describe("mentionsUser", () => {
  it.each([
    ["the user's token", "hi @[Me](ab-12)", "ab-12", true],
    ["another user's token", "hi @[You](ab-13)", "ab-12", false],
    ["any kind of token naming the id", "#[x](ab-12)", "ab-12", true],
    ["the id without a token", "ab-12", "ab-12", false],
    // An empty id would otherwise match every empty link target "]()".
    ["an empty user id", "[x]() here", "", false],
    ["no text", undefined, "ab-12", false],
  ])("%s", (_, text, userId, expected) => {
    expect(mentionsUser(text, userId)).toBe(expected);
  });
});

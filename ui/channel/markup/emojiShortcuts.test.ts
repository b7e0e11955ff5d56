import { describe, expect, it } from "vitest";
import { EMOJI_SHORTCUTS, replaceEmojiShortcuts } from "./emojiShortcuts";

describe("replaceEmojiShortcuts", () => {
  it("knows the 23 shortcuts, longer spellings before their prefixes", () => {
    expect(EMOJI_SHORTCUTS).toHaveLength(23);
    const order = EMOJI_SHORTCUTS.map(([shortcut]) => shortcut);
    expect(order.indexOf(":-D")).toBeLessThan(order.indexOf(":D"));
    expect(order.indexOf(">:(")).toBeLessThan(order.indexOf(":("));
  });

  it.each(EMOJI_SHORTCUTS.map(([shortcut, emoji]) => [shortcut, emoji]))(
    "shows %s as %s when it stands alone",
    (shortcut, emoji) => {
      expect(replaceEmojiShortcuts(`ok ${shortcut}`)).toBe(`ok ${emoji}`);
    },
  );

  it.each([
    ["start of the run", ":) hi", "\u{1F642} hi"],
    ["after a tab, keeping it", "a\t:)", "a\t\u{1F642}"],
    ["two in a row", ":) :)", "\u{1F642} \u{1F642}"],
    ["one glued to the next", ":):)", "\u{1F642}:)"],
    ["before a full stop", "fine :).", "fine \u{1F642}."],
    ["before a closing bracket", "(yes :))", "(yes \u{1F642})"],
    [
      "before each closing character",
      ":)] :)} :)\" :)' :)? :)! :); :), :):",
      "S] S} S\" S' S? S! S; S, S:".replaceAll("S", "\u{1F642}"),
    ],
    ["after a letter", "a:)", "a:)"],
    ["before a letter", ":)a", ":)a"],
    ["inside an address", "see http://x.org/a", "see http://x.org/a"],
    ["lower-case xd", "lol xd", "lol xd"],
    ["upper-case XD", "lol XD", "lol \u{1F606}"],
    ["a heart", "I <3 it", "I \u2764\uFE0F it"],
    ["the longer spelling first", "so :-D", "so \u{1F600}"],
  ])("%s", (_, input, expected) => {
    expect(replaceEmojiShortcuts(input)).toBe(expected);
  });

  it("returns a run without any trigger character unchanged", () => {
    const run = "plain prose, nothing to see (really)";
    expect(replaceEmojiShortcuts(run)).toBe(run);
  });

  // The rule as written: each shortcut, in list order, over the whole run before the next one.
  function oneShortcutAfterAnother(run: string): string {
    let result = run;
    for (const [shortcut, emoji] of EMOJI_SHORTCUTS) {
      const escaped = shortcut.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");
      const pattern = new RegExp(`(?<=^|\\s)${escaped}(?=$|[\\s.,!?;:)\\]}"'])`, "g");
      result = result.replace(pattern, emoji);
    }
    return result;
  }

  it("agrees with applying the shortcuts one after another, on many random runs", () => {
    const pieces = [
      ...EMOJI_SHORTCUTS.map(([shortcut]) => shortcut),
      " ",
      "a",
      ".",
      ")",
      ":",
      "-",
      "D",
      "'",
    ];
    let seed = 12345;
    const next = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
    for (let sample = 0; sample < 3000; sample += 1) {
      const length = 1 + Math.floor(next() * 8);
      const run = Array.from({ length }, () => pieces[Math.floor(next() * pieces.length)]).join("");
      expect(replaceEmojiShortcuts(run), JSON.stringify(run)).toBe(oneShortcutAfterAnother(run));
    }
  });
});

import { describe, expect, it } from "vitest";
import { findMentionTokens } from "./mentionTokens";

// The pattern that defines a token, global and case-sensitive.
const TOKEN_PATTERN = /([@+#])\[([^\]]+)\]\(([a-f0-9-]+)\)/g;

function byPattern(text: string) {
  return Array.from(text.matchAll(TOKEN_PATTERN), (match) => ({
    sigil: match[1],
    label: match[2],
    id: match[3],
    start: match.index,
    end: match.index + match[0].length,
  }));
}

function byScanner(text: string) {
  return findMentionTokens(text).map(({ sigil, label, id, start, end }) => ({
    sigil,
    label,
    id,
    start,
    end,
  }));
}

describe("findMentionTokens", () => {
  it.each([
    ["three kinds, glued together", "x@[A](1)+[B](2f)#[c d](3-4)y"],
    ["an upper-case id", "@[Alice](3F2A)"],
    ["an empty label", "@[](12)"],
    ["a label over a line feed", "@[a\nb](12)"],
    ["a sigil inside a label", "@[@[x](1)"],
    ["nested brackets", "@[[x]](1) #[a[b](2)"],
    ["no closing parenthesis", "@[x](12 @[y](34)"],
    ["a token right after another's end", "@[a](1)@[b](2)"],
  ])("finds what the pattern finds: %s", (_, text) => {
    expect(byScanner(text)).toEqual(byPattern(text));
  });

  it("agrees with the pattern on many random texts", () => {
    const pieces = ["@", "+", "#", "[", "]", "(", ")", "a", "f", "1", "-", "G", " ", "\n"];
    let seed = 42;
    const next = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
    for (let sample = 0; sample < 5000; sample += 1) {
      const length = 1 + Math.floor(next() * 24);
      const text = Array.from({ length }, () => pieces[Math.floor(next() * pieces.length)]).join(
        "",
      );
      expect(byScanner(text), JSON.stringify(text)).toEqual(byPattern(text));
    }
  });

  // Texts on which the pattern needs quadratic time (their timing is in the markup benchmark).
  it.each([
    ["@[ repeated", "@[".repeat(20_000)],
    ["labels that never close", "@[a](".repeat(8_000)],
    [
      "one ] after many openings, then a long id run",
      "@[".repeat(10_000) + "](" + "0".repeat(15_000),
    ],
  ])("finds no token in %s", (_, text) => {
    expect(findMentionTokens(text)).toEqual([]);
  });
});

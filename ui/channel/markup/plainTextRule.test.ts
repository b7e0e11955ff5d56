// @vitest-environment node
import { Lexer } from "marked";
import { describe, expect, it } from "vitest";
import { generateMessageTexts } from "./engine/benchCorpus";
import { markdownToHtml } from "./markdownToHtml";
import {
  AheadTracker,
  EMAIL_ALTERNATIVES,
  WEB_ADDRESS_ALTERNATIVES,
  withoutAlternatives,
} from "./plainTextRule";

const TEXT_RULE = Lexer.rules.inline.breaks.text;

describe("the plain-text rule without its e-mail and web-address parts", () => {
  it("exists for the converter's rule and is refused for any other", () => {
    for (const alternatives of [EMAIL_ALTERNATIVES, WEB_ADDRESS_ALTERNATIVES]) {
      expect(withoutAlternatives(TEXT_RULE, alternatives)).toBeInstanceOf(RegExp);
      expect(withoutAlternatives(/^[a-z]+(?=@)/, alternatives)).toBeUndefined();
    }
  });

  it.each([
    ["e-mail", EMAIL_ALTERNATIVES, ["@"]],
    ["web-address", WEB_ADDRESS_ALTERNATIVES, ["://", "www."]],
  ])(
    "without its %s parts finds what the rule finds where none lies ahead",
    (_name, alternatives, needles) => {
      const rule = withoutAlternatives(TEXT_RULE, alternatives)!;
      const clean = (text: string) =>
        needles.reduce((rest, needle) => rest.replaceAll(needle, ""), text);
      const texts = [
        ...generateMessageTexts(80, 11).map(clean),
        clean(
          "a*a*a*a_b_c!d!e https://example.com/x www.example.org ftp://h/p mailto:x xmpp:y a@b.c",
        ),
        "  \n line  \nend~~x~~`code`<b>\\* [l](u) ![i](s) http:/ ww.x",
      ];
      let compared = 0;
      for (const text of texts) {
        for (let start = 0; start < text.length; start += 1) {
          const rest = text.slice(start);
          expect(rule.exec(rest), JSON.stringify(rest.slice(0, 40))).toEqual(TEXT_RULE.exec(rest));
          compared += 1;
        }
      }
      expect(compared).toBeGreaterThan(5_000);
    },
  );
});

describe("AheadTracker", () => {
  it("says whether an @ lies ahead in the rest of a run", () => {
    const run = "ab@cd ef";
    const tracker = new AheadTracker(["@"]);
    tracker.noteRun(run, run);
    expect(tracker.isAhead(run, run)).toBe(true);
    expect(tracker.isAhead(run.slice(2), run)).toBe(true);
    expect(tracker.isAhead(run.slice(3), run)).toBe(false);
    const other = "no sign here";
    tracker.noteRun(other.slice(3), other);
    expect(tracker.isAhead(other.slice(4), other)).toBe(false);
    // A run it was never told of may hold one.
    expect(tracker.isAhead("x", "unknown")).toBe(true);
  });

  it("looks for the last of several strings", () => {
    const run = "www.a x://b c";
    const tracker = new AheadTracker(["://", "www."]);
    tracker.noteRun(run, run);
    expect(tracker.isAhead(run.slice(7), run)).toBe(true);
    expect(tracker.isAhead(run.slice(8), run)).toBe(false);
  });
});

describe("addresses among many short steps", () => {
  it.each([
    ["after dense punctuation", "a!a!a!a! bob@example.com", "mailto:bob@example.com"],
    ["before dense emphasis", "x@example.org " + "*a_".repeat(5), "mailto:x@example.org"],
    ["after a link", "[a](b) c@d.fr", "mailto:c@d.fr"],
    ["a web address after punctuation", "a!a!a! https://example.com/x", "https://example.com/x"],
    ["a bare www address after a link", "[a](b) voir www.example.org", "http://www.example.org"],
    ["a web address inside emphasis", "*a* **b https://x.fr/y**", "https://x.fr/y"],
  ])("still links %s", (_name, text, href) => {
    expect(markdownToHtml(text)).toContain(`<a href="${href}"`);
  });

  it("does not link a web address glued to a word", () => {
    expect(markdownToHtml("a!a! xhttp://example.com")).not.toContain("<a ");
  });

  it("keeps every character of a long run without an @", () => {
    const text = "a!".repeat(5_000) + "a*b*";
    expect(markdownToHtml(text)).toContain("a!".repeat(5_000) + "a<em>b</em>");
  });
});

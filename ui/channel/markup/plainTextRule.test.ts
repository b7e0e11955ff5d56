// @vitest-environment node
import { Lexer } from "marked";
import { describe, expect, it } from "vitest";
import { generateMessageTexts } from "./engine/benchCorpus";
import { markdownToHtml } from "./markdownToHtml";
import { AtSignTracker, withoutEmailLookaheads } from "./plainTextRule";

const TEXT_RULE = Lexer.rules.inline.breaks.text;

describe("the plain-text rule without its e-mail lookaheads", () => {
  it("exists for the converter's rule and is refused for any other", () => {
    expect(withoutEmailLookaheads(TEXT_RULE)).toBeInstanceOf(RegExp);
    expect(withoutEmailLookaheads(/^[a-z]+(?=@)/)).toBeUndefined();
  });

  it("finds what the converter's rule finds in texts without an @", () => {
    const rule = withoutEmailLookaheads(TEXT_RULE)!;
    const texts = [
      ...generateMessageTexts(80, 11).map((text) => text.replaceAll("@", "")),
      "a*a*a*a_b_c!d!e https://example.com/x www.example.org ftp://h/p mailto:x xmpp:y",
      "  \n line  \nend~~x~~`code`<b>\\* [l](u) ![i](s)",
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
  });
});

describe("AtSignTracker", () => {
  it("says whether an @ lies ahead in the rest of a run", () => {
    const run = "ab@cd ef";
    const tracker = new AtSignTracker();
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
});

describe("e-mail addresses among many short steps", () => {
  it.each([
    ["after dense punctuation", "a!a!a!a! bob@example.com", "bob@example.com"],
    ["before dense emphasis", "x@example.org " + "*a_".repeat(5), "x@example.org"],
    ["after a link", "[a](b) c@d.fr", "c@d.fr"],
  ])("still links an address %s", (_name, text, address) => {
    expect(markdownToHtml(text)).toContain(`<a href="mailto:${address}"`);
  });

  it("keeps every character of a long run without an @", () => {
    const text = "a!".repeat(5_000) + "a*b*";
    expect(markdownToHtml(text)).toContain("a!".repeat(5_000) + "a<em>b</em>");
  });
});

// @vitest-environment node
import { Lexer } from "marked";
import { describe, expect, it } from "vitest";
import { anchoredRule, isAnchoredRule, topLevelAlternatives } from "./anchoredRules";
import { generateMessageTexts } from "./engine/benchCorpus";
import { HOSTILE_TEXTS } from "./engine/hostileTexts";
import { wrapXssCase, XSS_CASES } from "./xss-payloads";

describe("anchored rules", () => {
  it.each([
    ["^a|^b", ["^a", "^b"], true],
    ["^(a|b)c", ["^(a|b)c"], true],
    ["^[|]x|^y", ["^[|]x", "^y"], true],
    ["^a\\|b", ["^a\\|b"], true],
    ["^a|b", ["^a", "b"], false],
    ["a^", ["a^"], false],
  ])("splits %s at its top-level bars", (source, alternatives, anchored) => {
    expect(topLevelAlternatives(source)).toEqual(alternatives);
    expect(isAnchoredRule(new RegExp(source))).toBe(anchored);
  });

  it("leaves global, sticky and multi-line rules as they are", () => {
    for (const rule of [/^a/g, /^a/y, /^a/m]) expect(anchoredRule(rule)).toBe(rule);
  });

  it("matches at the start only, whatever was matched before", () => {
    const rule = anchoredRule(/^ab|^c/);
    expect(rule.exec("abab")?.[0]).toBe("ab");
    expect(rule.exec("xxab")).toBeNull();
    expect(rule.exec("cab")?.[0]).toBe("c");
    expect(rule.test("ab")).toBe(true);
  });

  // Every rule the converter runs, on the rest of realistic and hostile texts from many starting
  // points: the sticky copy finds exactly what the rule finds.
  it("finds what the converter's own rules find", () => {
    const { block, inline } = Lexer.rules;
    const rules = [block.gfm, inline.breaks]
      .flatMap((set) => Object.entries(set))
      .filter((entry): entry is [string, RegExp] => entry[1] instanceof RegExp)
      .filter(([, rule]) => isAnchoredRule(rule));
    expect(rules.length).toBeGreaterThan(20);
    const texts = [
      ...generateMessageTexts(60, 5),
      ...XSS_CASES.map((xss, index) => wrapXssCase(index, xss).text),
      ...HOSTILE_TEXTS.map(({ text }) => text.slice(0, 200)),
    ];
    let compared = 0;
    for (const text of texts) {
      for (let start = 0; start < text.length; start += 3) {
        const rest = text.slice(start);
        for (const [name, rule] of rules) {
          const expected = rule.exec(rest);
          expect(
            anchoredRule(rule).exec(rest),
            `${name} on ${JSON.stringify(rest.slice(0, 40))}`,
          ).toEqual(expected);
          compared += 1;
        }
      }
    }
    expect(compared).toBeGreaterThan(50_000);
  }, 60_000);
});

// @vitest-environment node
import { describe, expect, it } from "vitest";
import { MAX_ELEMENT_UNITS, splitAtElementBudget } from "./elementBudget";
import { generateMessageTexts } from "./engine/benchCorpus";
import { HOSTILE_TEXTS } from "./engine/hostileTexts";
import { convertMarkdown } from "./markdownToHtml";
import { wrapXssCase, XSS_CASES } from "./xss-payloads";

// Start tags in the converted markup (text "<" is escaped by then): the elements it makes.
function startTags(html: string): number {
  return html.match(/<[a-z]/gi)?.length ?? 0;
}

const table = (rows: number, columns: number) =>
  `|${" h |".repeat(columns)}\n|${"---|".repeat(columns)}\n` +
  `|${" cellule |".repeat(columns)}\n`.repeat(rows);

describe("element budget", () => {
  it("leaves ordinary messages whole, long ones included", () => {
    const ordinary = [
      ...generateMessageTexts(5_000, 17),
      ...XSS_CASES.map((xss, index) => wrapXssCase(index, xss).text),
      "le déploiement de demain :) ".repeat(1_400),
      "```ts\n" + "const ligne = `code`; // a *b* [c] <d> | e\n".repeat(900) + "```",
      table(300, 3),
      table(350, 2),
      Array.from({ length: 250 }, (_, i) => `${i + 1}. point **${i}** du plan`).join("\n"),
    ];
    const split = ordinary.filter((text) => splitAtElementBudget(text).rest !== "");
    expect(split.map((text) => text.slice(0, 60))).toEqual([]);
  });

  // Every hostile text, element-heavy ones included: what is converted makes at most the budget
  // (chips aside, which have their own cap), and converted head and plain rest make the text.
  it.each(HOSTILE_TEXTS.map(({ name, text }) => [name, text]))(
    "bounds the elements of %s",
    (_, text) => {
      const { head, rest } = splitAtElementBudget(text);
      expect(head + rest).toBe(text);
      const converted = convertMarkdown(text);
      const chipElements = converted.chips.length;
      expect(startTags(converted.html) - chipElements).toBeLessThanOrEqual(MAX_ELEMENT_UNITS);
    },
  );

  it.each([
    ["4,000 table rows", "|a|b|\n|-|-|\n" + "|1|2|\n".repeat(4_000)],
    ["20,000 line feeds", "a\n".repeat(20_000)],
    ["1,000 short lines", "a\n".repeat(1_000)],
    ["` a 10,000 times", "`a".repeat(10_000)],
    ["10,000 setext headings", "a\n=\n".repeat(10_000)],
    ["5,000 bare addresses", "www.a.fr ".repeat(4_000)],
    ["4,000 e-mail addresses", "a@b.fr ".repeat(4_000)],
    ["lines of list markers", "- - - - - - - - x\n".repeat(2_000)],
    ["a code fence closed by the other kind", "~~~\n```\n~~~\n" + "|1|2|\n".repeat(2_000)],
  ])("cuts %s past the budget", (_, text) => {
    const { head, rest } = splitAtElementBudget(text);
    expect(rest).not.toBe("");
    expect(head + rest).toBe(text);
    expect(startTags(convertMarkdown(text).html)).toBeLessThanOrEqual(MAX_ELEMENT_UNITS);
  });

  it("cuts at the start of a line, or between words of a first line that alone is too rich", () => {
    const lines = "a *b*\n".repeat(1_000);
    const { head } = splitAtElementBudget(lines);
    expect(head.endsWith("\n")).toBe(true);
    const oneLine = "mot `code` ".repeat(4_000);
    const cut = splitAtElementBudget(oneLine);
    expect(cut.head.endsWith("mot ")).toBe(true);
    expect(cut.rest.startsWith("`code` mot")).toBe(true);
  });

  it("counts nothing inside a code block, even one left open", () => {
    const body = "|1|2| *a* `b`\n".repeat(2_000);
    expect(splitAtElementBudget("```\n" + body).rest).toBe("");
    expect(splitAtElementBudget("````\n```\n" + body + "````").rest).toBe("");
    expect(splitAtElementBudget("```\n" + body + "```\n" + body).rest).not.toBe("");
  });

  it("keeps less of the head formatted when the rest has tens of thousands of lines", () => {
    const few = splitAtElementBudget("a\n".repeat(2_000));
    const many = splitAtElementBudget("a\n".repeat(20_000));
    expect(many.head.length).toBeLessThan(few.head.length);
  });
});

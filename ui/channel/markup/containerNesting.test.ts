import { describe, expect, it } from "vitest";
import { capContainerNesting, MAX_LINE_CONTAINERS, MAX_MARKER_INDENT } from "./containerNesting";
import { markdownToHtml } from "./markdownToHtml";

const deep = (marker: string, count: number) => marker.repeat(count) + "deep words";

describe("capContainerNesting", () => {
  it.each([
    ["a quotation", "> quoted\nplain"],
    ["nested lists", "- a\n  - b\n    - c\n1. one\n2) two"],
    ["a quoted list", "> - a\n> > b"],
    ["markers up to the limit", deep("> ", MAX_LINE_CONTAINERS)],
    ["dashes that are not markers", "-a -b --- ***"],
    ["a code block of deep markers", "```\n" + deep("> ", 40) + "\n```"],
    ["an empty text", ""],
  ])("leaves %s unchanged", (_name, text) => {
    expect(capContainerNesting(text)).toBe(text);
  });

  it.each([
    ["quotations", "> "],
    ["quotations without spaces", ">"],
    ["bullets", "- "],
    ["stars", "* "],
    ["numbers", "1. "],
    ["indented markers", " > "],
  ])("drops %s past the limit", (_name, marker) => {
    expect(capContainerNesting(deep(marker, 2_000))).toBe(deep(marker, MAX_LINE_CONTAINERS));
  });

  it("keeps the markers of mixed kinds up to the limit", () => {
    const text = "> - 1. ".repeat(10) + "words";
    expect(capContainerNesting(text)).toBe("> - 1. ".repeat(6) + "> - " + "words");
  });

  it("caps each line on its own and resumes after a code block", () => {
    const text = ["```", deep("- ", 30), "```", deep("- ", 30), "- ok"].join("\n");
    const capped = capContainerNesting(text).split("\n");
    expect(capped[1]).toBe(deep("- ", 30));
    expect(capped[3]).toBe(deep("- ", MAX_LINE_CONTAINERS));
    expect(capped[4]).toBe("- ok");
  });

  it("brings list markers indented past the limit back to it, and leaves deep code as it is", () => {
    const deepList = Array.from({ length: 190 }, (_, i) => " ".repeat(i * 2) + "- x").join("\n");
    const lines = capContainerNesting(deepList).split("\n");
    expect(lines[20]).toBe(" ".repeat(40) + "- x");
    expect(lines[21]).toBe(" ".repeat(MAX_MARKER_INDENT) + "- x");
    expect(lines[189]).toBe(" ".repeat(MAX_MARKER_INDENT) + "- x");
    expect(capContainerNesting("\t".repeat(12) + "1. x")).toBe(
      " ".repeat(MAX_MARKER_INDENT) + "1. x",
    );
    const code = "    code\n" + " ".repeat(60) + "deep code line";
    expect(capContainerNesting(code)).toBe(code);
    const opened = markdownToHtml(deepList).match(/<ul>/g) ?? [];
    expect(opened.length).toBeLessThanOrEqual(MAX_MARKER_INDENT / 2 + 1);
  });

  it("renders a line of thousands of markers as its words, nested no deeper than the limit", () => {
    for (const marker of ["> ", ">", "- ", "1. "]) {
      const html = markdownToHtml(deep(marker, 2_000));
      expect(html.replace(/<[^>]*>/g, "").trim()).toBe("deep words");
      const opened = html.match(/<(blockquote|ul|ol)>/g) ?? [];
      expect(opened.length).toBeLessThanOrEqual(MAX_LINE_CONTAINERS);
    }
  });
});

// Message texts built to be slow or deep: each stays within the server's 40,000-character limit
// unless its point is a larger attribute. Shared by the benchmark and the real-engine test.

/**
 * `summary` marks the texts the benchmark sums up at the end: the original hostile set and the
 * texts that make thousands of elements.
 */
export type HostileText = { name: string; text: string; summary?: "hostile" | "element-heavy" };

const MAX_MESSAGE_CHARS = 40_000;

function repeatTo(unit: string, count: number): string {
  return unit.repeat(count);
}

function nested(open: string, middle: string, close: string, depth: number): string {
  return open.repeat(depth) + middle + close.repeat(depth);
}

export const HOSTILE_TEXTS: readonly HostileText[] = [
  { name: "3,000 mention tokens", text: repeatTo("@[Al](3f2a-77) ", 3000), summary: "hostile" },
  { name: "3,000 mention tokens without spaces", text: repeatTo("#[dev](3c4d)", 3000) },
  { name: "10,000 [", text: repeatTo("[", 10_000), summary: "hostile" },
  { name: "20,000 [ in a row", text: repeatTo("[", 20_000) },
  { name: "[x]( 10,000 times", text: repeatTo("[x](", 10_000) },
  { name: "@[ 20,000 times", text: repeatTo("@[", 20_000) },
  { name: "@[a]( 8,000 times", text: repeatTo("@[a](", 8_000) },
  { name: "5,000 * and _", text: repeatTo("*_", 5_000), summary: "hostile" },
  { name: "*a_ 10,000 times", text: repeatTo("*a_", 10_000) },
  { name: "**a 10,000 times", text: repeatTo("**a", 10_000) },
  { name: "10,000 backticks", text: repeatTo("`", 10_000) },
  { name: "` a 10,000 times", text: repeatTo("`a", 10_000), summary: "element-heavy" },
  { name: "10,000 <", text: repeatTo("<", 10_000) },
  { name: "<a 10,000 times", text: repeatTo("<a ", 10_000) },
  {
    name: "300 nested tables",
    text: nested("<table><tr><td>", "deep words", "</td></tr></table>", 300),
    summary: "hostile",
  },
  { name: "500 nested div", text: nested("<div>", "deep words", "</div>", 500) },
  { name: "2,000 nested >", text: repeatTo(">", 2_000) + " deep words" },
  { name: "2,000 nested > with spaces", text: repeatTo("> ", 2_000) + "deep words" },
  { name: "2,000 nested list items", text: repeatTo("- ", 2_000) + "deep words" },
  {
    name: "indented list 190 deep",
    text: Array.from({ length: 190 }, (_, i) => " ".repeat(i * 2) + "- x").join("\n"),
  },
  {
    name: "a 60 kB attribute",
    text: `<a href="https://example.com/${"a".repeat(60_000)}">long</a>`,
    summary: "hostile",
  },
  {
    name: "a 40,000-character link",
    text: `https://example.com/${"b".repeat(MAX_MESSAGE_CHARS - 20)}`,
  },
  {
    name: "4,000 table rows",
    text: "|a|b|\n|-|-|\n" + repeatTo("|1|2|\n", 4_000).slice(0, 38_000),
    summary: "element-heavy",
  },
  { name: "13,000 emoji shortcuts", text: repeatTo(":) ", 13_000) },
  { name: "20,000 line feeds", text: repeatTo("a\n", 20_000), summary: "element-heavy" },
  { name: "~~ 20,000 times", text: repeatTo("~", 40_000) },
  { name: "fence markdown 5,000 times", text: repeatTo("```md\n", 5_000) },
  {
    name: "10,000 setext headings",
    text: repeatTo("a\n=\n", 10_000),
    summary: "element-heavy",
  },
  // Long but ordinary: formatted whole, within the element budget.
  {
    name: "a table of 300 rows and 3 columns",
    text: "| a | b | c |\n|---|---|---|\n" + repeatTo("| un | deux | trois |\n", 300),
  },
  {
    name: "a code block of 1,100 lines",
    text: "```ts\n" + repeatTo("const ligne = `code`; // *a* [b]\n", 1_100) + "```",
  },
  { name: "40,000 characters of prose", text: repeatTo("le déploiement de demain :) ", 1_400) },
];

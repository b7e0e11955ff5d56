// Message texts rendered by the engine harness next to the hostile corpus, so the ordinary rules
// are checked through the real sanitiser too. The engine test holds the expectations.
export type RenderingExample = { name: string; content: string; isDeleted?: boolean };

/** Labels a chip shows exactly as written, white space and markup-like characters included. */
export const CHIP_LABELS_AS_WRITTEN = "@[ Bob ](12ab) et #[a/>b](3c4d)";

export const RENDERING_EXAMPLES: readonly RenderingExample[] = [
  { name: "actor chip and emoji", content: "Hi @[Alice](3f2a-77) :)" },
  { name: "channel and document chips", content: "#[dev](3c4d) +[Plan.pdf](9f0e)" },
  { name: "upper-case id", content: "@[Alice](3F2A-77)" },
  { name: "bare address", content: "see https://example.com/a:/b" },
  { name: "shortcut boundaries", content: "`:)` :) :):)" },
  { name: "fence markdown", content: "```markdown\n# Title\n```" },
  { name: "fence Markdown", content: "```Markdown\n# Title\n```" },
  { name: "line break", content: "line one\nline two" },
  { name: "underline as bold", content: "__word__" },
  { name: "literal link text", content: "[**x**](https://example.com/a?b=1&c=2)" },
  { name: "lazy quotation", content: "> quoted\nplain" },
  { name: "lazy list item", content: "- item\nplain" },
  {
    name: "hostile inline html",
    content: "<img src=x onerror=alert(1)><script>alert(1)</script><u>a</u>",
  },
  { name: "task list", content: "- [ ] open\n- [x] done" },
  { name: "table", content: "| a | b |\n|---|---|\n| 1 | 2 |" },
  { name: "chip labels as written", content: CHIP_LABELS_AS_WRITTEN },
  { name: "token in code", content: "`@[Bob](12ab)`" },
  { name: "deleted", content: "secret **text**", isDeleted: true },
];

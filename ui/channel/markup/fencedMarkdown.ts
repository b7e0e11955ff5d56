// Agents often wrap a whole reply in a code fence declared as Markdown; showing it as a code block
// would hide the formatting they meant. The closing fence may stand anywhere, and the shortest span
// wins. Case-sensitive on purpose: "Markdown" stays a code block.
const FENCED_MARKDOWN = /```(?:markdown|md)\n([\s\S]*?)```/g;

export function unwrapFencedMarkdown(text: string): string {
  if (!text.includes("```")) return text;
  return text.replace(FENCED_MARKDOWN, "$1");
}

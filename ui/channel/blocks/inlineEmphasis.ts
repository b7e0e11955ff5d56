export type EmphasisSegment = { kind: "plain" | "bold" | "italic"; text: string };

// "**" before "*" at each position, shortest match, no nesting.
const EMPHASIS = /\*\*([\s\S]+?)\*\*|\*([\s\S]+?)\*/g;

/** Splits a section text into plain, bold and italic runs; nothing else is interpreted. */
export function parseInlineEmphasis(text: string): EmphasisSegment[] {
  const segments: EmphasisSegment[] = [];
  let last = 0;
  for (const match of text.matchAll(EMPHASIS)) {
    if (match.index > last) segments.push({ kind: "plain", text: text.slice(last, match.index) });
    segments.push(
      match[1] !== undefined
        ? { kind: "bold", text: match[1] }
        : { kind: "italic", text: match[2] },
    );
    last = match.index + match[0].length;
  }
  if (last < text.length) segments.push({ kind: "plain", text: text.slice(last) });
  return segments;
}

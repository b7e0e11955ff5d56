// The two conversions between the editor's document (as JSON) and the stored message text:
// Markdown plus the three inline mention tokens.

import type { JSONContent } from "@tiptap/core";

type Mark = NonNullable<JSONContent["marks"]>[number];

/** Rank order in which marks wrap a text run, innermost first. */
const MARK_RANK = ["link", "bold", "code", "italic", "strike", "underline"] as const;

const MARK_DELIMITER: Record<string, string> = {
  bold: "**",
  code: "`",
  italic: "*",
  strike: "~~",
  underline: "__",
};

const MENTION_SIGIL: Record<string, string> = {
  mentionActor: "@",
  mentionDocument: "+",
  mentionChannel: "#",
};

export const MENTION_NODE_BY_SIGIL: Record<string, string> = {
  "@": "mentionActor",
  "+": "mentionDocument",
  "#": "mentionChannel",
};

/** Editor document to stored text. */
export function serializeMessageText(doc: JSONContent): string {
  return serializeNode(doc).trim();
}

function childrenOf(node: JSONContent): JSONContent[] {
  return node.content ?? [];
}

function joinChildren(node: JSONContent, separator: string): string {
  return childrenOf(node).map(serializeNode).join(separator);
}

function serializeNode(node: JSONContent): string {
  switch (node.type) {
    case "doc":
    case "listItem":
      return joinChildren(node, "\n");
    case "paragraph":
      return joinChildren(node, "");
    case "text":
      return wrapInMarks(node.text ?? "", node.marks);
    case "hardBreak":
      return "\n";
    case "heading": {
      const level = Number(node.attrs?.level) || 1;
      return `${"#".repeat(level)} ${joinChildren(node, "")}`;
    }
    case "blockquote":
      return joinChildren(node, "\n")
        .split("\n")
        .map((line) => `> ${line}`)
        .join("\n");
    case "codeBlock": {
      const language = (node.attrs?.language as string | null | undefined) ?? "";
      return "```" + language + "\n" + joinChildren(node, "") + "\n```";
    }
    case "bulletList":
      return childrenOf(node)
        .map((item) => `- ${serializeNode(item)}`)
        .join("\n");
    case "orderedList":
      return childrenOf(node)
        .map((item, index) => `${index + 1}. ${serializeNode(item)}`)
        .join("\n");
    case "mentionActor":
    case "mentionDocument":
    case "mentionChannel": {
      const label = node.attrs?.label as string | null | undefined;
      const id = node.attrs?.id as string | null | undefined;
      if (!label || !id) return "";
      return `${MENTION_SIGIL[node.type]}[${label}](${id})`;
    }
    case "slashCommand": {
      // A chosen command travels as its plain spelling, so the message says what was asked.
      const label = node.attrs?.label as string | null | undefined;
      return label ? `/${label}` : "";
    }
    case "horizontalRule":
      return "---";
    default:
      if (node.content) return joinChildren(node, "");
      return node.text ?? "";
  }
}

function wrapInMarks(text: string, marks: readonly Mark[] | undefined): string {
  if (!marks || marks.length === 0) return text;
  let out = text;
  for (const rank of MARK_RANK) {
    const mark = marks.find((m) => m.type === rank);
    if (!mark) continue;
    if (rank === "link") {
      const href = mark.attrs?.href as string | null | undefined;
      if (href) out = `[${out}](${href})`;
    } else {
      const delimiter = MARK_DELIMITER[rank];
      out = delimiter + out + delimiter;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Parsing

const FENCE = "```";
const QUOTE_PREFIX = "> ";
const BULLET_PREFIX = "- ";
const ORDERED_PREFIX = /^\d+\.\s/;
const HEADING = /^(#{1,6})\s(.+)$/;
const MENTION_TOKEN = /(@|\+|#)\[([^\]]+)\]\(([a-f0-9-]+)\)/g;

/** Stored text to editor document. */
export function parseMessageText(text: string): JSONContent {
  const lines = text.split("\n");
  const blocks: JSONContent[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (line.startsWith(FENCE)) {
      const language = line.slice(FENCE.length).trim();
      const body: string[] = [];
      i++;
      while (i < lines.length && !lines[i].startsWith(FENCE)) body.push(lines[i++]);
      i++; // the closing fence, when there is one
      const code = body.join("\n");
      blocks.push({
        type: "codeBlock",
        attrs: { language: language || null },
        ...(code ? { content: [{ type: "text", text: code }] } : {}),
      });
    } else if (line.startsWith(QUOTE_PREFIX)) {
      const paragraphs: JSONContent[] = [];
      while (i < lines.length && lines[i].startsWith(QUOTE_PREFIX)) {
        paragraphs.push(paragraph(lines[i++].slice(QUOTE_PREFIX.length)));
      }
      blocks.push({ type: "blockquote", content: paragraphs });
    } else if (line.startsWith(BULLET_PREFIX)) {
      const items: JSONContent[] = [];
      while (i < lines.length && lines[i].startsWith(BULLET_PREFIX)) {
        items.push(listItem(lines[i++].slice(BULLET_PREFIX.length)));
      }
      blocks.push({ type: "bulletList", content: items });
    } else if (ORDERED_PREFIX.test(line)) {
      const items: JSONContent[] = [];
      let match: RegExpExecArray | null;
      while (i < lines.length && (match = ORDERED_PREFIX.exec(lines[i]))) {
        items.push(listItem(lines[i++].slice(match[0].length)));
      }
      blocks.push({ type: "orderedList", content: items });
    } else {
      const heading = HEADING.exec(line);
      if (heading) {
        blocks.push(
          withInline({ type: "heading", attrs: { level: heading[1].length } }, heading[2]),
        );
      } else if (line === "---") {
        blocks.push({ type: "horizontalRule" });
      } else {
        blocks.push(paragraph(line));
      }
      i++;
    }
  }
  if (blocks.length === 0) blocks.push({ type: "paragraph" });
  return { type: "doc", content: blocks };
}

function paragraph(text: string): JSONContent {
  return withInline({ type: "paragraph" }, text);
}

function listItem(text: string): JSONContent {
  return { type: "listItem", content: [paragraph(text)] };
}

function withInline(block: JSONContent, text: string): JSONContent {
  const content = parseInline(text);
  return content.length ? { ...block, content } : block;
}

/** Mention tokens first, then the marked runs between them. */
export function parseInline(text: string): JSONContent[] {
  const out: JSONContent[] = [];
  let last = 0;
  for (const match of text.matchAll(MENTION_TOKEN)) {
    const index = match.index;
    if (index > last) parseMarked(text.slice(last, index), [], out);
    out.push({ type: MENTION_NODE_BY_SIGIL[match[1]], attrs: { id: match[3], label: match[2] } });
    last = index + match[0].length;
  }
  if (last < text.length) parseMarked(text.slice(last), [], out);
  return out;
}

interface MarkPattern {
  mark: string;
  pattern: RegExp;
}

// Tried at the earliest position, in this order on a tie. A "**" or "*" run closes only where no
// further asterisk follows, so bold inside italic ("***a***") keeps both marks.
const MARK_PATTERNS: readonly MarkPattern[] = [
  { mark: "bold", pattern: /\*\*(.+?)\*\*(?!\*)/ },
  { mark: "italic", pattern: /\*(.+?)\*(?!\*)/ },
  { mark: "strike", pattern: /~~(.+?)~~/ },
  { mark: "code", pattern: /`([^`]+)`/ },
  { mark: "underline", pattern: /__(.+?)__/ },
  { mark: "link", pattern: /\[([^\]]+)\]\(([^)\s]+)\)/ },
];

function parseMarked(text: string, marks: readonly Mark[], out: JSONContent[]): void {
  let rest = text;
  while (rest) {
    let best: { match: RegExpExecArray; mark: string } | null = null;
    for (const { mark, pattern } of MARK_PATTERNS) {
      const match = pattern.exec(rest);
      if (match && (!best || match.index < best.match.index)) best = { match, mark };
    }
    if (!best) {
      pushText(rest, marks, out);
      return;
    }
    const { match, mark } = best;
    if (match.index > 0) pushText(rest.slice(0, match.index), marks, out);
    if (mark === "code") {
      pushText(match[1], [{ type: "code" }], out);
    } else if (mark === "link") {
      parseMarked(match[1], [...marks, { type: "link", attrs: { href: match[2] } }], out);
    } else {
      parseMarked(match[1], [...marks, { type: mark }], out);
    }
    rest = rest.slice(match.index + match[0].length);
  }
}

function pushText(text: string, marks: readonly Mark[], out: JSONContent[]): void {
  if (!text) return;
  out.push(marks.length ? { type: "text", text, marks: [...marks] } : { type: "text", text });
}

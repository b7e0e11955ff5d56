// The three inline mention tokens of a stored message text: a sigil, a label in square brackets
// and a lower-case identifier in parentheses, e.g. "@[Alice](0f3c-9a)".

export type MentionKind = "actor" | "doc" | "channel";

export type MentionToken = { kind: MentionKind; label: string; id: string };

/** A token found in a text, with where its source text starts and ends. */
export type LocatedMentionToken = MentionToken & { sigil: string; start: number; end: number };

const KIND_BY_SIGIL: Record<string, MentionKind> = { "@": "actor", "+": "doc", "#": "channel" };

export const SIGIL_BY_KIND: Record<MentionKind, string> = { actor: "@", doc: "+", channel: "#" };

export const PLACEHOLDER_TAG_BY_KIND: Record<MentionKind, string> = {
  actor: "mention-actor",
  doc: "mention-doc",
  channel: "mention-channel",
};

export const PLACEHOLDER_TAGS: readonly string[] = Object.values(PLACEHOLDER_TAG_BY_KIND);

const KIND_BY_PLACEHOLDER_TAG: Record<string, MentionKind> = {
  "mention-actor": "actor",
  "mention-doc": "doc",
  "mention-channel": "channel",
};

const CLOSE_PAREN = 0x29; // )

function isIdCharacter(code: number): boolean {
  // a-f, 0-9 and "-"
  return (code >= 0x61 && code <= 0x66) || (code >= 0x30 && code <= 0x39) || code === 0x2d;
}

/**
 * Every token of `text`, leftmost first and never overlapping: what the global pattern
 * /[@+#]\[([^\]]+)\]\(([a-f0-9-]+)\)/g finds, in one pass. The pattern itself takes quadratic
 * time on texts such as "@[" repeated thousands of times (each attempt runs to the end looking
 * for "]"); here the next "]" and the identifier run after it are found once and reused.
 */
export function findMentionTokens(text: string): LocatedMentionToken[] {
  const tokens: LocatedMentionToken[] = [];
  if (!text.includes("](")) return tokens;
  let close = -1; // the first "]" at or after the current label start
  let idEndForClose = -1; // where the identifier run after `close` + "](" stops
  let position = 0;
  while (position < text.length - 1) {
    const bracket = text.indexOf("[", position + 1);
    if (bracket < 0) break;
    const sigil = text[bracket - 1];
    if (KIND_BY_SIGIL[sigil] === undefined) {
      position = bracket;
      continue;
    }
    const labelStart = bracket + 1;
    if (close < labelStart) {
      close = text.indexOf("]", labelStart);
      if (close < 0) break; // no "]" left: no token can follow
      idEndForClose = -1;
    }
    if (close === labelStart || text[close + 1] !== "(") {
      position = bracket;
      continue;
    }
    if (idEndForClose < 0) {
      let end = close + 2;
      while (end < text.length && isIdCharacter(text.charCodeAt(end))) end += 1;
      idEndForClose = end;
    }
    const idEnd = idEndForClose;
    if (idEnd === close + 2 || text.charCodeAt(idEnd) !== CLOSE_PAREN) {
      position = bracket;
      continue;
    }
    tokens.push({
      kind: KIND_BY_SIGIL[sigil],
      sigil,
      label: text.slice(labelStart, close),
      id: text.slice(close + 2, idEnd),
      start: bracket - 1,
      end: idEnd + 1,
    });
    // The token ends with ")", so the next sigil can be the character right after it.
    position = idEnd;
  }
  return tokens;
}

/** `text` with every token replaced by what `replacement` makes of it. */
export function replaceMentionTokens(
  text: string,
  replacement: (token: LocatedMentionToken) => string,
): string {
  const tokens = findMentionTokens(text);
  if (tokens.length === 0) return text;
  let result = "";
  let copied = 0;
  for (const token of tokens) {
    result += text.slice(copied, token.start) + replacement(token);
    copied = token.end;
  }
  return result + text.slice(copied);
}

export function mentionKindOfPlaceholderTag(tagName: string): MentionKind | undefined {
  return KIND_BY_PLACEHOLDER_TAG[tagName];
}

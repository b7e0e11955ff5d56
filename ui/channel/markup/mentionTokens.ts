// The three inline mention tokens of a stored message text: a sigil, a label in square brackets
// and a lower-case identifier in parentheses, e.g. "@[Alice](0f3c-9a)".

export type MentionKind = "actor" | "doc" | "channel";

export type MentionToken = { kind: MentionKind; label: string; id: string };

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

// Any kind, anywhere: the pattern the plain-text forms use. Global, so callers must go through
// String.prototype.replace / matchAll, which reset lastIndex themselves.
export const ANY_MENTION_TOKEN = /([@+#])\[([^\]]+)\]\(([a-f0-9-]+)\)/g;

const MENTION_TOKEN_AT_START = /^([@+#])\[([^\]]+)\]\(([a-f0-9-]+)\)/;
const MENTION_TOKEN_SEARCH = /[@+#]\[[^\]]+\]\([a-f0-9-]+\)/;

/** The token at the very start of `src`, with the length of its source text. */
export function mentionTokenAtStart(src: string): (MentionToken & { raw: string }) | undefined {
  const match = MENTION_TOKEN_AT_START.exec(src);
  if (!match) return undefined;
  return { kind: KIND_BY_SIGIL[match[1]], label: match[2], id: match[3], raw: match[0] };
}

/** Index of the first token in `src`, or -1. */
export function indexOfMentionToken(src: string): number {
  if (!src.includes("](")) return -1;
  return src.search(MENTION_TOKEN_SEARCH);
}

export function mentionKindOfPlaceholderTag(tagName: string): MentionKind | undefined {
  return KIND_BY_PLACEHOLDER_TAG[tagName];
}

import { Marked, type Tokens, type TokenizerAndRendererExtension } from "marked";
import { replaceEmojiShortcuts } from "./emojiShortcuts";
import { unwrapFencedMarkdown } from "./fencedMarkdown";
import { escapeAttribute, escapeText } from "./htmlEscape";
import {
  indexOfMentionToken,
  mentionTokenAtStart,
  PLACEHOLDER_TAG_BY_KIND,
  type MentionKind,
} from "./mentionTokens";

type MentionMarkdownToken = Tokens.Generic & { kind: MentionKind; label: string; id: string };

// Mention tokens become empty placeholder elements that the view later swaps for chips. They are
// recognised by the inline lexer rather than by a pass over the raw text, so a token typed inside
// inline code or a code block stays exactly as typed there.
const mentionTokens: TokenizerAndRendererExtension = {
  name: "mention",
  level: "inline",
  start(src) {
    const index = indexOfMentionToken(src);
    return index >= 0 ? index : undefined;
  },
  tokenizer(src) {
    const token = mentionTokenAtStart(src);
    if (!token) return undefined;
    const { raw, kind, label, id } = token;
    return { type: "mention", raw, kind, label, id, tokens: [] };
  },
  renderer(token) {
    const { kind, label, id } = token as MentionMarkdownToken;
    const tag = PLACEHOLDER_TAG_BY_KIND[kind];
    return `<${tag} data-name="${escapeAttribute(label)}" data-id="${escapeAttribute(id)}"></${tag}>`;
  },
};

// A setext heading needs an underline of "=" or "-" on a line of its own. The converter's own rule
// for it is a regular expression that WebKit's engine cannot compile and interprets about a
// hundred times slower than other engines run it; checking for the underline first skips it for
// the many messages that have none ("false" hands over to the converter's own rule).
const SETEXT_UNDERLINE = /\n {0,3}(?:=+|-+)[ \t]*(?:\n|$)/;

const converter = new Marked({
  async: false,
  gfm: true,
  breaks: true,
  extensions: [mentionTokens],
  tokenizer: {
    lheading(src) {
      return SETEXT_UNDERLINE.test(src) ? false : undefined;
    },
  },
  renderer: {
    // Plain-text runs are the only place emoji shortcuts apply; raw HTML content (escaped) is not.
    text(token: Tokens.Text | Tokens.Escape) {
      if ("tokens" in token && token.tokens) return this.parser.parseInline(token.tokens);
      if ("escaped" in token && token.escaped) return token.text;
      return escapeText(replaceEmojiShortcuts(token.text));
    },
    // The link text is shown as typed (no Markdown, no emoji) and the address is kept as written:
    // no percent-encoding, no title.
    link(token: Tokens.Link) {
      const href = escapeAttribute(token.href ?? "");
      return `<a href="${href}" target="_blank" rel="noopener noreferrer">${escapeText(token.text)}</a>`;
    },
  },
});

/** Fenced-Markdown unwrapping and the Markdown conversion; the result is not sanitised yet. */
export function markdownToHtml(text: string): string {
  return converter.parse(unwrapFencedMarkdown(text)) as string;
}

import { Lexer, Marked, type Tokens } from "marked";
import { anchoredRule, anchorTokenizerRules } from "./anchoredRules";
import { capContainerNesting } from "./containerNesting";
import { splitAtElementBudget } from "./elementBudget";
import { replaceEmojiShortcuts } from "./emojiShortcuts";
import { unwrapFencedMarkdown } from "./fencedMarkdown";
import { escapeAttribute, escapeText } from "./htmlEscape";
import {
  AheadTracker,
  EMAIL_ALTERNATIVES,
  WEB_ADDRESS_ALTERNATIVES,
  withoutAlternatives,
} from "./plainTextRule";
import {
  findMentionTokens,
  PLACEHOLDER_TAG_BY_KIND,
  SIGIL_BY_KIND,
  type MentionToken,
} from "./mentionTokens";

// Beyond this many chips in one message the remaining tokens show as their sigil and label: each
// chip is a small box with an icon, and a few hundred of them take WebKit longer to build and lay
// out than a message may take to appear. Real messages name far fewer.
export const MAX_CHIPS_PER_MESSAGE = 50;

// Mention tokens are swapped for short stand-ins before the Markdown conversion: a private-use
// character, the token's number and a second private-use character. The converter sees them as
// plain text, so a label cannot interact with Markdown syntax and recognising tokens costs one
// linear pass. In plain-text runs a stand-in becomes the placeholder element; anywhere else
// (code, link text, addresses, raw HTML) it goes back to the token's source text, so a token
// typed inside code stays exactly as typed. A private-use character already in the text is
// swapped the same way, so it comes back unchanged.
const STAND_IN_OPEN = "\uE000";
const STAND_IN_CLOSE = "\uE001";
const STAND_IN = /\uE000(\d+)\uE001/g;

type StandIn = { raw: string; mention?: MentionToken };

/** State of one conversion; the converter is synchronous, so one slot is enough. */
type Conversion = { standIns: StandIn[]; chips: MentionToken[]; mayHoldSetextHeading: boolean };
let current: Conversion = { standIns: [], chips: [], mayHoldSetextHeading: false };

// The converter tries link syntax at every "[", which WebKit's engine interprets slowly enough
// that ten thousand of them take seconds. A text with more than this many shows its brackets as
// typed (swapped like the private-use character): its links are then not links.
const MAX_LINK_BRACKETS = 300;

function countOf(text: string, character: string, limit: number): number {
  let count = 0;
  for (
    let at = text.indexOf(character);
    at >= 0 && count <= limit;
    at = text.indexOf(character, at + 1)
  )
    count += 1;
  return count;
}

function withStandIns(text: string, standIns: StandIn[]): string {
  const tokens = findMentionTokens(text);
  const swapBrackets = countOf(text, "[", MAX_LINK_BRACKETS) > MAX_LINK_BRACKETS;
  if (tokens.length === 0 && !swapBrackets && !text.includes(STAND_IN_OPEN)) return text;
  const swapped = swapBrackets ? /[\uE000[]/g : /\uE000/g;
  let result = "";
  let copied = 0;
  const copyUpTo = (end: number) => {
    result += text.slice(copied, end).replace(swapped, (character) => {
      standIns.push({ raw: character });
      return STAND_IN_OPEN + (standIns.length - 1) + STAND_IN_CLOSE;
    });
  };
  for (const token of tokens) {
    copyUpTo(token.start);
    const { kind, label, id } = token;
    result += STAND_IN_OPEN + standIns.length + STAND_IN_CLOSE;
    standIns.push({ raw: text.slice(token.start, token.end), mention: { kind, label, id } });
    copied = token.end;
  }
  copyUpTo(text.length);
  return result;
}

function placeholderFor(mention: MentionToken): string {
  const tag = PLACEHOLDER_TAG_BY_KIND[mention.kind];
  return `<${tag} data-name="${escapeAttribute(mention.label)}" data-id="${escapeAttribute(mention.id)}"></${tag}>`;
}

// What a plain-text run writes for a stand-in is scanned again for stand-ins left elsewhere, so
// a private-use character in it is written as a character reference.
function hideStandInCharacter(html: string): string {
  return html.includes(STAND_IN_OPEN) ? html.replaceAll(STAND_IN_OPEN, "&#xE000;") : html;
}

function renderStandIn(standIn: StandIn): string {
  const { mention } = standIn;
  if (!mention) return hideStandInCharacter(escapeText(standIn.raw));
  if (current.chips.length < MAX_CHIPS_PER_MESSAGE) {
    current.chips.push(mention);
    return hideStandInCharacter(placeholderFor(mention));
  }
  return hideStandInCharacter(escapeText(SIGIL_BY_KIND[mention.kind] + mention.label));
}

/** A plain-text run: emoji shortcuts apply, stand-ins become placeholders (up to the cap). */
function renderTextRun(run: string): string {
  if (!run.includes(STAND_IN_OPEN)) return escapeText(replaceEmojiShortcuts(run));
  let html = "";
  let copied = 0;
  // Each piece between stand-ins is a run of its own for the shortcuts, as it was in the text.
  for (const match of run.matchAll(STAND_IN)) {
    html += escapeText(replaceEmojiShortcuts(run.slice(copied, match.index)));
    const standIn = current.standIns[Number(match[1])];
    html += standIn ? renderStandIn(standIn) : escapeText(match[0]);
    copied = match.index + match[0].length;
  }
  return html + escapeText(replaceEmojiShortcuts(run.slice(copied)));
}

/** Stand-ins left anywhere else go back to their source text, escaped for any HTML context. */
function restoreStandIns(html: string): string {
  if (!html.includes(STAND_IN_OPEN)) return html;
  return html.replace(STAND_IN, (match, index: string) => {
    const standIn = current.standIns[Number(index)];
    return standIn ? escapeAttribute(standIn.raw) : match;
  });
}

// A setext heading needs an underline of "=" or "-" on a line of its own. The converter's own rule
// for it is a regular expression that WebKit's engine cannot compile and interprets about a
// hundred times slower than other engines run it; checking for the underline first skips it for
// the many messages that have none ("false" hands over to the converter's own rule). The whole
// text is checked once (any container prefix allowed) so that the many blocks of a long text do
// not each search the rest of it.
const SETEXT_UNDERLINE = /\n {0,3}(?:=+|-+)[ \t]*(?:\n|$)/;
const ANY_UNDERLINE_LINE = /\n[ \t>]*(?:=+|-+)[ \t]*(?:\n|$)/;

// The converter looks for the closing delimiter of each "*" or "_" through the rest of the
// paragraph, which takes quadratic time on texts made of thousands of them. Past this many in one
// run of inline text, the run's delimiters show as typed instead of as emphasis.
const MAX_EMPHASIS_DELIMITERS = 400;

const DELIMITER_RUN = /^[*_]+/;

let lastDelimiterRun = "";
let lastDelimiterRunIsDense = false;

function hasDenseEmphasis(maskedRun: string): boolean {
  if (maskedRun === lastDelimiterRun) return lastDelimiterRunIsDense;
  let count = 0;
  for (let index = 0; index < maskedRun.length && count <= MAX_EMPHASIS_DELIMITERS; index += 1) {
    const code = maskedRun.charCodeAt(index);
    if (code === 0x2a || code === 0x5f) count += 1; // "*" or "_"
  }
  lastDelimiterRun = maskedRun;
  lastDelimiterRunIsDense = count > MAX_EMPHASIS_DELIMITERS;
  return lastDelimiterRunIsDense;
}

// The plain-text rule, and its lighter forms for where no e-mail or no web address lies ahead.
function textRuleWithout(alternatives: string[]): RegExp {
  const rule = Lexer.rules.inline.breaks.text;
  return anchoredRule(withoutAlternatives(rule, alternatives) ?? rule);
}
const TEXT_RULES = {
  full: textRuleWithout([]),
  withoutEmail: textRuleWithout(EMAIL_ALTERNATIVES),
  withoutWebAddress: textRuleWithout(WEB_ADDRESS_ALTERNATIVES),
  plain: textRuleWithout([...EMAIL_ALTERNATIVES, ...WEB_ADDRESS_ALTERNATIVES]),
};
const atSigns = new AheadTracker(["@"]);
const webAddresses = new AheadTracker(["://", "www."]);

function textRuleFor(rest: string, maskedRun: string): RegExp {
  const email = atSigns.isAhead(rest, maskedRun);
  const webAddress = webAddresses.isAhead(rest, maskedRun);
  if (email) return webAddress ? TEXT_RULES.full : TEXT_RULES.withoutWebAddress;
  return webAddress ? TEXT_RULES.withoutEmail : TEXT_RULES.plain;
}
// The masked source of the inline run being tokenised: the emphasis rule, tried at every step
// before the plain-text rule, is handed it.
let currentMaskedRun = "";

const converter = new Marked({
  async: false,
  gfm: true,
  breaks: true,
  tokenizer: {
    lheading(src) {
      if (!current.mayHoldSetextHeading) return undefined;
      return SETEXT_UNDERLINE.test(src) ? false : undefined;
    },
    emStrong(src, maskedRun) {
      currentMaskedRun = maskedRun;
      atSigns.noteRun(src, maskedRun);
      webAddresses.noteRun(src, maskedRun);
      return hasDenseEmphasis(maskedRun) ? undefined : false;
    },
    inlineText(src) {
      // In a dense run the delimiters are taken as text in one step.
      if (lastDelimiterRunIsDense && (src[0] === "*" || src[0] === "_")) {
        const raw = DELIMITER_RUN.exec(src)?.[0] ?? src[0];
        return { type: "text", raw, text: raw, escaped: false };
      }
      // The converter's own step reads the rule from the tokenizer's rules (our own copy).
      const inline = this.rules.inline as { text: RegExp };
      inline.text = textRuleFor(src, currentMaskedRun);
      return false;
    },
  },
  renderer: {
    // Plain-text runs are the only place emoji shortcuts apply; raw HTML content (escaped) is not.
    text(token: Tokens.Text | Tokens.Escape) {
      if ("tokens" in token && token.tokens) return this.parser.parseInline(token.tokens);
      if ("escaped" in token && token.escaped) return token.text;
      return renderTextRun(token.text);
    },
    // The link text is shown as typed (no Markdown, no emoji) and the address is kept as written:
    // no percent-encoding, no title.
    link(token: Tokens.Link) {
      const href = escapeAttribute(token.href ?? "");
      return `<a href="${href}" target="_blank" rel="noopener noreferrer">${escapeText(token.text)}</a>`;
    },
  },
});

// The tokenizer is the converter's one instance, shared by every conversion.
anchorTokenizerRules(converter.defaults.tokenizer!);

export type ConvertedMarkdown = {
  html: string;
  /** The mentions written as placeholders, in document order: the only ones to show as chips. */
  chips: MentionToken[];
  /** The text past the element budget, not converted: to be shown as plain text after `html`. */
  rest: string;
};

/** Fenced-Markdown unwrapping and the Markdown conversion; the result is not sanitised yet. */
export function convertMarkdown(text: string): ConvertedMarkdown {
  const conversion: Conversion = { standIns: [], chips: [], mayHoldSetextHeading: false };
  const previous = current;
  current = conversion;
  lastDelimiterRun = "";
  lastDelimiterRunIsDense = false;
  currentMaskedRun = "";
  atSigns.clear();
  webAddresses.clear();
  try {
    const { head, rest } = splitAtElementBudget(capContainerNesting(unwrapFencedMarkdown(text)));
    const source = withStandIns(head, conversion.standIns);
    conversion.mayHoldSetextHeading = ANY_UNDERLINE_LINE.test(source);
    const html = restoreStandIns(converter.parse(source) as string);
    return { html, chips: conversion.chips, rest };
  } finally {
    current = previous;
    // The runs are not kept alive past their conversion.
    atSigns.clear();
    webAddresses.clear();
    currentMaskedRun = "";
  }
}

export function markdownToHtml(text: string): string {
  return convertMarkdown(text).html;
}

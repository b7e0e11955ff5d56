// Plain-text forms of a stored message text, for places that cannot show rich content (the
// sidebar's last-message preview, desktop notifications, mission transcripts).
import { replaceMentionTokens } from "./mentionTokens";

const PREVIEW_LIMIT = 80;
const NOTIFICATION_LIMIT = 120;
const ELLIPSIS = "\u2026";

const PREVIEW_MARKS = /[*_~`#>]/g;
const NOTIFICATION_MARKS = /[*_~`#>]/g;
// [label](address) and ![alt](address), with an optional "title": the label or alt text stays.
// The label stops at the next "[" and the title is bounded, so a hostile text stays linear.
const MARKDOWN_LINK =
  /!?\[([^[\]]*)\]\(([^()\s]*(?:\([^()\s]*\)[^()\s]*)*)(?:\s+"[^"\n]{0,200}")?\)/g;
const WHITE_SPACE_RUN = /\s+/g;

function collapseWhiteSpace(text: string): string {
  return text.replace(WHITE_SPACE_RUN, " ").trim();
}

// Limits count characters (code points), so an emoji is never cut in half.
function firstCharacters(text: string, count: number): string {
  return Array.from(text).slice(0, count).join("");
}

function characterCount(text: string): number {
  let count = 0;
  for (let index = 0; index < text.length; index += 1) {
    const code = text.charCodeAt(index);
    // A high surrogate followed by its low half is one character.
    if (code >= 0xd800 && code <= 0xdbff && index + 1 < text.length) index += 1;
    count += 1;
  }
  return count;
}

/** One-line preview for channel lists: labels only, no Markdown marks, at most 80 characters. */
export function messagePreviewText(text: string | null | undefined): string {
  const plain = collapseWhiteSpace(
    replaceMentionTokens(text ?? "", (token) => token.label).replace(PREVIEW_MARKS, ""),
  );
  if (plain.length <= PREVIEW_LIMIT || characterCount(plain) <= PREVIEW_LIMIT) return plain;
  return firstCharacters(plain, PREVIEW_LIMIT - 1) + ELLIPSIS;
}

/**
 * Desktop-notification body: every mention reads "@label", a link reads as its label, Markdown
 * marks go, and parentheses or brackets the author typed stay ("(urgent)" arrives as "(urgent)").
 * At most 120 characters.
 */
export function notificationBodyText(text: string | null | undefined): string {
  const plain = collapseWhiteSpace(
    replaceMentionTokens(text ?? "", (token) => `@${token.label}`)
      .replace(MARKDOWN_LINK, "$1")
      .replace(NOTIFICATION_MARKS, ""),
  );
  return plain.length <= NOTIFICATION_LIMIT ? plain : firstCharacters(plain, NOTIFICATION_LIMIT);
}

/** Transcript form: each mention reads as its sigil and label; everything else is unchanged. */
export function transcriptText(text: string | null | undefined): string {
  return replaceMentionTokens(text ?? "", (token) => token.sigil + token.label);
}

/** Whether the text mentions the user with this id. */
export function mentionsUser(
  text: string | null | undefined,
  userId: string | null | undefined,
): boolean {
  // Without an id every empty link target "]()" would count as a mention.
  if (!text || !userId) return false;
  return text.includes(`](${userId})`);
}

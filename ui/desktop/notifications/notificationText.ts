// The plain text of a notification body. Markdown syntax goes (emphasis and code marks, heading and
// quote marks, the brackets and address of a link), mentions read "@" and their label, and
// parentheses or brackets the author typed stay: "(urgent)" arrives as "(urgent)".

const MENTION_TOKEN = /[@+#]\[([^\]]*)\]\(([0-9a-f-]+)\)/g;
// [label](address) and ![alt](address): the label or alt text stays.
const MARKDOWN_LINK = /!?\[([^\]]*)\]\(([^()\s]*(?:\([^()\s]*\)[^()\s]*)*)(?:\s+"[^"]*")?\)/g;
const FORMATTING_MARKS = /[*_~`#>]/g;
const WHITE_SPACE_RUN = /\s+/g;
const LIMIT = 120;

export function notificationBodyText(text: string | null | undefined): string {
  const plain = (text ?? "")
    .replace(MENTION_TOKEN, "@$1")
    .replace(MARKDOWN_LINK, "$1")
    .replace(FORMATTING_MARKS, "")
    .replace(WHITE_SPACE_RUN, " ")
    .trim();
  // The limit counts characters, so an emoji is never cut in half.
  const characters = Array.from(plain);
  return characters.length <= LIMIT ? plain : characters.slice(0, LIMIT).join("");
}

/** Whether the text mentions the user with this id (an empty id mentions nobody). */
export function mentionsUser(text: string | null | undefined, userId: string | null | undefined) {
  if (!text || !userId) return false;
  return text.includes(`](${userId})`);
}

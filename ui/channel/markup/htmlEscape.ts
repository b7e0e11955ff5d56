const ESCAPES: Record<string, string> = {
  "&": "&amp;",
  "<": "&lt;",
  ">": "&gt;",
  '"': "&quot;",
  "'": "&#39;",
};

/** Escapes every special character, so the value reads back exactly as given. */
export function escapeAttribute(value: string): string {
  return value.replace(/[&<>"']/g, (char) => ESCAPES[char]);
}

// Text may already hold character references ("&amp;", "&#233;"): the converter leaves those to
// the HTML parser, as it does for the rest of the message, and escapes only bare ampersands.
const TEXT_SPECIALS = /[<>"']|&(?!(?:#\d{1,7}|#[Xx][a-fA-F0-9]{1,6}|\w+);)/g;

export function escapeText(text: string): string {
  return text.replace(TEXT_SPECIALS, (char) => ESCAPES[char]);
}

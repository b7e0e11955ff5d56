import DOMPurify, { type Config } from "dompurify";
import { PLACEHOLDER_TAGS } from "./mentionTokens";

// Everything the converter can legitimately produce, plus the mention placeholders. Anything
// else is handled by the sanitiser's own rules: unknown elements are unwrapped (script-like ones
// lose their content), event handlers and styles go, unsafe link schemes are dropped.
export const MESSAGE_SANITIZER_CONFIG = {
  ALLOWED_TAGS: [
    "div",
    "p",
    "br",
    "strong",
    "b",
    "em",
    "i",
    "u",
    "s",
    "del",
    "ul",
    "ol",
    "li",
    "h1",
    "h2",
    "h3",
    "h4",
    "h5",
    "h6",
    "blockquote",
    "code",
    "pre",
    "a",
    "hr",
    "span",
    "table",
    "thead",
    "tbody",
    "tr",
    "th",
    "td",
    ...PLACEHOLDER_TAGS,
  ],
  // data-* and aria-* attributes stay allowed through the sanitiser's defaults.
  ALLOWED_ATTR: ["href", "target", "rel", "class", "data-name", "data-id"],
} satisfies Config;

/** Sanitised markup as a detached fragment, ready to be walked without parsing it again. */
export function sanitizeToFragment(html: string): DocumentFragment {
  const fragment = DOMPurify.sanitize(html, {
    ...MESSAGE_SANITIZER_CONFIG,
    RETURN_DOM_FRAGMENT: true,
  });
  return fragment ?? document.createDocumentFragment();
}

export function sanitizeToHtml(html: string): string {
  return DOMPurify.sanitize(html, MESSAGE_SANITIZER_CONFIG);
}

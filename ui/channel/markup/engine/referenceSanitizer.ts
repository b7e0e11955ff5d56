// The general-purpose sanitiser the message view used before its own allow-list walk, configured
// as it was. Kept only as the reference the real-engine comparison holds the view to: for every
// text, what it let through and what the view builds without it must be the same elements.
import DOMPurify from "dompurify";
import { ALLOWED_TAGS } from "../sanitizer";

const REFERENCE_CONFIG = {
  ALLOWED_TAGS: [...ALLOWED_TAGS],
  ALLOWED_ATTR: ["href", "target", "rel", "class", "data-name", "data-id"],
  RETURN_DOM_FRAGMENT: true as const,
};

export function referenceSanitizeToFragment(html: string): DocumentFragment {
  return DOMPurify.sanitize(html, REFERENCE_CONFIG) ?? document.createDocumentFragment();
}

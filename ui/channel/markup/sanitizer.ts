import { PLACEHOLDER_TAGS } from "./mentionTokens";

// The allow-list of a displayed message. Markup is parsed by the engine in a document of its own,
// which runs nothing and loads nothing, and the view's elements are then built from it
// (fragmentToReact) by these rules alone: no markup string is ever handed back to the page. The
// rules are the usual sanitiser's: a disallowed element is dropped and its text kept, except the
// script-like, foreign and media elements below, which go with their content; attributes other than
// links, classes, data-* and aria-* go; a link keeps only a safe address.
//
// A general-purpose sanitiser cleaned the parsed tree first and handed it on: checking each node
// against every attack on re-serialised markup cost 20–60 µs per element in WebKit, most of the
// display time of a long table. Nothing here is serialised again, so those checks have nothing to
// guard; what the tree may contain is decided once, where the elements are built.

/** Everything the converter can legitimately produce, plus the mention placeholders. */
export const ALLOWED_TAGS: ReadonlySet<string> = new Set([
  ..."div p br strong b em i u s del ul ol li h1 h2 h3 h4 h5 h6 blockquote code pre a hr span".split(
    " ",
  ),
  ..."table thead tbody tr th td".split(" "),
  ...PLACEHOLDER_TAGS,
]);

// Disallowed elements dropped with everything inside them: their text is script, style, a
// document head or foreign (SVG, MathML) markup, never words of the message.
const CONTENT_DROPPED_TAGS: ReadonlySet<string> = new Set(
  (
    "annotation-xml audio colgroup desc foreignobject head iframe math mi mn mo ms mtext noembed " +
    "noframes noscript plaintext script selectedcontent style svg template title video xmp"
  ).split(" "),
);

export type ElementRule = "keep" | "unwrap" | "drop";

/** What becomes of an element named `tag` (lower case): kept, replaced by its content, or dropped. */
export function elementRule(tag: string): ElementRule {
  if (ALLOWED_TAGS.has(tag)) return "keep";
  return CONTENT_DROPPED_TAGS.has(tag) ? "drop" : "unwrap";
}

// Web, mail, phone and a few messaging schemes, or an address without a scheme (relative, or
// starting with anything but a letter).
const ALLOWED_ADDRESS =
  /^(?:(?:(?:f|ht)tps?|mailto|tel|callto|sms|cid|xmpp|matrix):|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i;
// Engines skip these inside a scheme ("java\tscript:"), so they are not counted when reading one.
// eslint-disable-next-line no-control-regex -- control characters are exactly what is skipped
const ADDRESS_IGNORED = /[\u0000-\u0020\u00A0\u1680\u180E\u2000-\u2029\u205F\u3000]/g;
// Values that look like the end of a tag or of a raw-text element are refused, as the usual
// sanitiser refuses them: what it kept, this keeps, and nothing more.
const MARKUP_IN_VALUE =
  /\/>|(?:--!?|])>|<\/(?:style|script|title|xmp|textarea|noscript|iframe|noembed|noframes)/i;
const ARIA_NAME = /^aria-[-\w]+$/;

/** A link address as the allow-list keeps it (trimmed), or undefined when it must go. */
export function allowedAddress(value: string): string | undefined {
  const address = value.trim();
  if (MARKUP_IN_VALUE.test(address)) return undefined;
  if (address === "" || ALLOWED_ADDRESS.test(address.replace(ADDRESS_IGNORED, ""))) return address;
  return undefined;
}

/**
 * The value an attribute keeps (trimmed), or undefined when it must go. Only what a message view
 * uses is asked for: a link's address, a class, aria-* and data-* attributes.
 */
export function allowedAttributeValue(name: string, value: string): string | undefined {
  if (name === "href") return allowedAddress(value);
  if (name !== "class" && !ARIA_NAME.test(name) && !name.startsWith("data-")) return undefined;
  const trimmed = value.trim();
  return MARKUP_IN_VALUE.test(trimmed) ? undefined : trimmed;
}

// A document of the parser's own runs nothing and loads nothing. It is made once, and each message
// is parsed into an element of it, which spares building a whole document per message. Without a
// doctype it is in quirks mode, as a message parsed as a document of its own was: a table then
// stays inside an open paragraph. (Parsed from an empty text, the document comes out in standards
// mode, and a template's content is parsed in standards mode: both closed the paragraph.)
let inert: Document | undefined;

/**
 * Markup parsed in an inert document, as a detached fragment: nothing in it has run or loaded.
 * Not yet filtered: the allow-list applies while the view's elements are built from it.
 */
export function sanitizeToFragment(html: string): DocumentFragment {
  inert ??= new DOMParser().parseFromString("<body>", "text/html");
  const holder = inert.createElement("div");
  holder.innerHTML = html;
  const fragment = inert.createDocumentFragment();
  while (holder.firstChild) fragment.append(holder.firstChild);
  return fragment;
}

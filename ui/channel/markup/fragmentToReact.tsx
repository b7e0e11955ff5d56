import { createElement, type ReactNode } from "react";
import { MentionChip } from "./MentionChip";
import { mentionKindOfPlaceholderTag, type MentionToken } from "./mentionTokens";
import { allowedAttributeValue, elementRule } from "./sanitizer";

const VOID_TAGS = new Set(["br", "hr"]);
// React refuses white-space text directly inside table structure (the browser would move it).
const NO_TEXT_CHILDREN = new Set(["table", "thead", "tbody", "tr"]);
// Blocks dissolved below the depth limit leave a space, so their words do not run together.
const BLOCK_TAGS = new Set(
  "div p ul ol li h1 h2 h3 h4 h5 h6 blockquote pre table thead tbody tr th td hr".split(" "),
);

/**
 * Deepest element nesting rendered inside a message. The web view lays out nothing below about
 * 512 levels of the whole page, so a deeply nested text would show as an empty row; deeper
 * elements are dissolved into their parent at this depth and only their text is kept.
 */
export const MAX_RENDERED_DEPTH = 16;

/**
 * Most elements built for one message. The converter already stops at its element budget; raw
 * HTML can still make more than it counts (the parser adds table sections, for one), and past
 * this many, elements are dissolved like the too-deep ones: their text stays, in one flow.
 */
export const MAX_RENDERED_ELEMENTS = 2_500;

// The only class values a message may carry: the language of a fenced code block. Everything else
// (the application's own utility classes above all) could lift a message's content out of its row
// and over the application.
const CODE_LANGUAGE_CLASS = /^language-[\w+#.-]{1,64}$/;

const ELEMENT_NODE = 1;
const TEXT_NODE = 3;

/** The chips the converter wrote, keyed by kind, id and label: the only placeholders to trust. */
export type TrustedMentions = ReadonlySet<string>;

export function mentionKey(mention: MentionToken): string {
  return `${mention.kind}\u0000${mention.id}\u0000${mention.label}`;
}

function codeLanguageClass(value: string): string | undefined {
  const kept = value.split(/\s+/).filter((name) => CODE_LANGUAGE_CLASS.test(name));
  return kept.length > 0 ? kept.join(" ") : undefined;
}

function propsOf(element: Element, tag: string, key: number): Record<string, string | number> {
  const props: Record<string, string | number> = { key };
  // Most elements of a message carry no attribute at all.
  if (element.hasAttributes()) {
    const { attributes } = element;
    for (let index = 0; index < attributes.length; index += 1) {
      const { name, value } = attributes[index];
      // data-* attributes are the application's own markers (window drag strips, list anchors);
      // a message needs none of them once its placeholders have become chips.
      if (name !== "class" && name !== "href" && !name.startsWith("aria-")) continue;
      const allowed = allowedAttributeValue(name, value);
      if (allowed === undefined) continue;
      if (name !== "class") props[name] = allowed;
      else if (tag === "code") {
        const language = codeLanguageClass(allowed);
        if (language) props.className = language;
      }
    }
  }
  // Whatever the sender wrote, a link opens outside the application and learns nothing of it.
  if (tag === "a") {
    props.target = "_blank";
    props.rel = "noopener noreferrer";
  }
  return props;
}

// Children are handed over as the array they were built in (every element in it has its key):
// spreading a paragraph of thousands of line breaks into arguments would copy it twice.
function elementWith(tag: string, props: Record<string, string | number>, children: ReactNode[]) {
  if (children.length > 1) return createElement(tag, props, children);
  return children.length === 1 ? createElement(tag, props, children[0]) : createElement(tag, props);
}

type Walk = { trusted: TrustedMentions; elements: number };

// Text next to text is one string: dissolved elements would otherwise leave thousands of tiny
// text nodes (each of their spaces one) for the view to build and lay out.
function appendText(out: ReactNode[], text: string): void {
  const last = out.length - 1;
  const previous = out[last];
  if (typeof previous === "string") out[last] = previous + text;
  else out.push(text);
}

function appendSpace(out: ReactNode[]): void {
  const previous = out[out.length - 1];
  if (typeof previous === "string" && /\s$/.test(previous)) return;
  appendText(out, " ");
}

/**
 * Appends the React children of `parent` to `out`. `hostTag` is the element they will stand in:
 * `parent` itself, or the nearest kept ancestor when `parent` is dissolved.
 */
function appendChildren(
  walk: Walk,
  parent: Node,
  hostTag: string,
  depth: number,
  insideLink: boolean,
  out: ReactNode[],
): void {
  for (let node = parent.firstChild; node; node = node.nextSibling) {
    if (node.nodeType === TEXT_NODE) {
      const text = node.nodeValue ?? "";
      if (NO_TEXT_CHILDREN.has(hostTag) && text.trim() === "") continue;
      appendText(out, text);
    } else if (node.nodeType === ELEMENT_NODE) {
      appendElement(walk, node as Element, hostTag, depth + 1, insideLink, out);
    }
  }
}

function appendElement(
  walk: Walk,
  element: Element,
  hostTag: string,
  depth: number,
  insideLink: boolean,
  out: ReactNode[],
): void {
  // Keys only need to tell siblings apart: the element's place among them.
  const key = out.length;
  // Elements outside SVG and MathML (which are dropped whole) have lower-case local names.
  const tag = element.localName;
  const rule = elementRule(tag);
  if (rule === "drop") return;
  const mentionKind = mentionKindOfPlaceholderTag(tag);
  if (mentionKind) {
    const mention = {
      kind: mentionKind,
      id: element.getAttribute("data-id") ?? "",
      label: element.getAttribute("data-name") ?? "",
    };
    // A placeholder typed as raw HTML could give any label to any id: it shows nothing.
    if (walk.trusted.has(mentionKey(mention))) {
      out.push(<MentionChip key={key} {...mention} insideLink={insideLink} />);
    }
    return;
  }
  const renderable = rule === "keep";
  const withinCount = walk.elements < MAX_RENDERED_ELEMENTS;
  const kept = renderable && depth <= MAX_RENDERED_DEPTH && withinCount;
  if (renderable && VOID_TAGS.has(tag)) {
    // A line break adds no level: below the depth limit it is kept all the same.
    if (kept || (tag === "br" && withinCount)) {
      walk.elements += 1;
      out.push(
        kept ? createElement(tag, propsOf(element, tag, key)) : createElement("br", { key }),
      );
    } else if (!NO_TEXT_CHILDREN.has(hostTag)) appendSpace(out);
    return;
  }
  if (kept) walk.elements += 1;
  const linked = insideLink || tag === "a";
  if (kept) {
    const children: ReactNode[] = [];
    appendChildren(walk, element, tag, depth, linked, children);
    out.push(elementWith(tag, propsOf(element, tag, key), children));
    return;
  }
  // A dissolved element adds no level and no element: its children join its parent's, so even a
  // text nested thousands deep builds a shallow tree. A dissolved block leaves a space on each
  // side, so its words do not run into its neighbours'.
  const spaced = renderable && BLOCK_TAGS.has(tag) && !NO_TEXT_CHILDREN.has(hostTag);
  if (spaced) appendSpace(out);
  appendChildren(walk, element, hostTag, depth - 1, linked, out);
  if (spaced) appendSpace(out);
}

/**
 * Turns parsed markup into React elements by the message allow-list (see sanitizer.ts), with a
 * mention chip in place of each placeholder the converter wrote. Building elements directly
 * (instead of assigning HTML) keeps the markup from being parsed a second time, and keeps chips
 * inline in the surrounding flow.
 */
export function fragmentToReact(
  fragment: DocumentFragment,
  trusted: TrustedMentions = new Set(),
): ReactNode[] {
  const nodes: ReactNode[] = [];
  appendChildren({ trusted, elements: 0 }, fragment, "", 0, false, nodes);
  return nodes;
}

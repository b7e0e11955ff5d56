import { createElement, Fragment, type ReactNode } from "react";
import { MentionChip } from "./MentionChip";
import { mentionKindOfPlaceholderTag, type MentionToken } from "./mentionTokens";
import { MESSAGE_SANITIZER_CONFIG } from "./sanitizer";

const RENDERABLE_TAGS = new Set<string>(MESSAGE_SANITIZER_CONFIG.ALLOWED_TAGS);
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
  for (const attribute of Array.from(element.attributes)) {
    const { name, value } = attribute;
    if (name === "class") {
      const language = tag === "code" ? codeLanguageClass(value) : undefined;
      if (language) props.className = language;
    } else if (name === "href" || name.startsWith("aria-")) {
      props[name] = value;
    }
    // data-* attributes are the application's own markers (window drag strips, list anchors);
    // a message needs none of them once its placeholders have become chips.
  }
  // Whatever the sender wrote, a link opens outside the application and learns nothing of it.
  if (tag === "a") {
    props.target = "_blank";
    props.rel = "noopener noreferrer";
  }
  return props;
}

type Walk = { trusted: TrustedMentions };

function convertChildren(
  walk: Walk,
  parent: Node,
  parentTag: string,
  depth: number,
  insideLink: boolean,
): ReactNode[] {
  const children: ReactNode[] = [];
  parent.childNodes.forEach((node, index) => {
    if (node.nodeType === TEXT_NODE) {
      const text = node.nodeValue ?? "";
      if (NO_TEXT_CHILDREN.has(parentTag) && text.trim() === "") return;
      children.push(text);
    } else if (node.nodeType === ELEMENT_NODE) {
      children.push(convertElement(walk, node as Element, index, depth + 1, insideLink));
    }
  });
  return children;
}

function convertElement(
  walk: Walk,
  element: Element,
  key: number,
  depth: number,
  insideLink: boolean,
): ReactNode {
  const tag = element.nodeName.toLowerCase();
  const mentionKind = mentionKindOfPlaceholderTag(tag);
  if (mentionKind) {
    const mention = {
      kind: mentionKind,
      id: element.getAttribute("data-id") ?? "",
      label: element.getAttribute("data-name") ?? "",
    };
    // A placeholder typed as raw HTML could give any label to any id: it shows nothing.
    if (!walk.trusted.has(mentionKey(mention))) return null;
    return <MentionChip key={key} {...mention} insideLink={insideLink} />;
  }
  const renderable = RENDERABLE_TAGS.has(tag);
  if (renderable && VOID_TAGS.has(tag)) {
    if (depth > MAX_RENDERED_DEPTH) return tag === "br" ? createElement("br", { key }) : " ";
    return createElement(tag, propsOf(element, tag, key));
  }
  const flattened = !renderable || depth > MAX_RENDERED_DEPTH;
  // A dissolved element adds no level: its children stand where it stood.
  const childDepth = flattened ? depth - 1 : depth;
  const children = convertChildren(walk, element, tag, childDepth, insideLink || tag === "a");
  if (!flattened) return createElement(tag, propsOf(element, tag, key), ...children);
  if (renderable && BLOCK_TAGS.has(tag)) {
    return createElement(Fragment, { key }, " ", ...children, " ");
  }
  return createElement(Fragment, { key }, ...children);
}

/**
 * Turns sanitised markup into React elements, with a mention chip in place of each placeholder
 * the converter wrote. Building elements directly (instead of assigning HTML) keeps the markup
 * from being parsed a second time, and keeps chips inline in the surrounding flow.
 */
export function fragmentToReact(
  fragment: DocumentFragment,
  trusted: TrustedMentions = new Set(),
): ReactNode[] {
  return convertChildren({ trusted }, fragment, "", 0, false);
}

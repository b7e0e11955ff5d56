import { createElement, Fragment, type ReactNode } from "react";
import { MentionChip } from "./MentionChip";
import { mentionKindOfPlaceholderTag } from "./mentionTokens";
import { MESSAGE_SANITIZER_CONFIG } from "./sanitizer";

const RENDERABLE_TAGS = new Set<string>(MESSAGE_SANITIZER_CONFIG.ALLOWED_TAGS);
const VOID_TAGS = new Set(["br", "hr"]);
// React refuses white-space text directly inside table structure (the browser would move it).
const NO_TEXT_CHILDREN = new Set(["table", "thead", "tbody", "tr"]);

const ELEMENT_NODE = 1;
const TEXT_NODE = 3;

function propsOf(element: Element, key: number): Record<string, string | number> {
  const props: Record<string, string | number> = { key };
  for (const attribute of Array.from(element.attributes)) {
    props[attribute.name === "class" ? "className" : attribute.name] = attribute.value;
  }
  return props;
}

function convertChildren(parent: Node, parentTag: string, insideLink: boolean): ReactNode[] {
  const children: ReactNode[] = [];
  parent.childNodes.forEach((node, index) => {
    if (node.nodeType === TEXT_NODE) {
      const text = node.nodeValue ?? "";
      if (NO_TEXT_CHILDREN.has(parentTag) && text.trim() === "") return;
      children.push(text);
    } else if (node.nodeType === ELEMENT_NODE) {
      children.push(convertElement(node as Element, index, insideLink));
    }
  });
  return children;
}

function convertElement(element: Element, key: number, insideLink: boolean): ReactNode {
  const tag = element.nodeName.toLowerCase();
  const mentionKind = mentionKindOfPlaceholderTag(tag);
  if (mentionKind) {
    return (
      <MentionChip
        key={key}
        kind={mentionKind}
        id={element.getAttribute("data-id") ?? ""}
        label={element.getAttribute("data-name") ?? ""}
        insideLink={insideLink}
      />
    );
  }
  const children = convertChildren(element, tag, insideLink || tag === "a");
  if (!RENDERABLE_TAGS.has(tag)) return createElement(Fragment, { key }, ...children);
  if (VOID_TAGS.has(tag)) return createElement(tag, propsOf(element, key));
  return createElement(tag, propsOf(element, key), ...children);
}

/**
 * Turns sanitised markup into React elements, with a mention chip in place of each placeholder.
 * Building elements directly (instead of assigning HTML) keeps the markup from being parsed a
 * second time, and keeps chips inline in the surrounding flow.
 */
export function fragmentToReact(fragment: DocumentFragment): ReactNode[] {
  return convertChildren(fragment, "", false);
}

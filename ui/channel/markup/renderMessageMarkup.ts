import { createElement, type ReactNode } from "react";
import { BoundedCache } from "./boundedCache";
import { fragmentToReact, mentionKey } from "./fragmentToReact";
import { convertMarkdown } from "./markdownToHtml";
import { CappedMessage } from "./CappedMessage";
import { transcriptText } from "./plainText";
import { sanitizeToFragment } from "./sanitizer";

// Converted texts are shared by every view that shows them, so a list that remounts its rows
// (channel switch, virtualised scrolling) does not convert again. The output is immutable.
const CACHE_CAPACITY = 2000;
const converted = new BoundedCache<string, ReactNode[]>(CACHE_CAPACITY);

/** The full conversion of a stored message text, uncached. */
export function convertMessageMarkup(text: string): ReactNode[] {
  if (text === "") return [];
  const { html, chips, rest } = convertMarkdown(text);
  const nodes = fragmentToReact(sanitizeToFragment(html), new Set(chips.map(mentionKey)));
  if (rest === "") return nodes;
  // Past the element budget the text shows as written, its mentions as their labels.
  return [
    createElement(CappedMessage, { key: "capped", formatted: nodes, rest: transcriptText(rest) }),
  ];
}

/** The conversion of a stored message text, remembered per distinct text. */
export function renderMessageMarkup(text: string): ReactNode[] {
  let nodes = converted.get(text);
  if (nodes === undefined) {
    nodes = convertMessageMarkup(text);
    converted.set(text, nodes);
  }
  return nodes;
}

export function clearMessageMarkupCache(): void {
  converted.clear();
}

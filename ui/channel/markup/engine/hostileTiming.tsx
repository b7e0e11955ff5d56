// Times each hostile text in the page's engine: conversion alone, then conversion and display of
// a message view from scratch (cache cleared), a few runs each; the worst run counts, since a
// message is shown once when it arrives.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { MessageContent } from "../../MessageContent";
import { fragmentToReact, mentionKey } from "../fragmentToReact";
import { convertMarkdown } from "../markdownToHtml";
import { clearMessageMarkupCache, renderMessageMarkup } from "../renderMessageMarkup";
import { sanitizeToFragment } from "../sanitizer";
import { generateMessageTexts } from "./benchCorpus";
import type { HostileText } from "./hostileTexts";

/**
 * One hostile text, worst of a few runs, in ms: each stage of the conversion (Markdown, sanitising,
 * elements and chips), building the view from the converted text, layout, and the whole display
 * of a new message from scratch.
 */
export type HostileFigure = {
  name: string;
  chars: number;
  markdownMs: number;
  sanitizeMs: number;
  elementsMs: number;
  renderMs: number;
  layoutMs: number;
  displayMs: number;
};

const pause = () => new Promise((resolve) => setTimeout(resolve, 0));

const HOSTILE_RUNS = 3;
// A text this slow is not timed again: one run says enough, and the whole set stays quick to run.
const ENOUGH_MS = 1_000;

export async function timeHostileTexts(
  texts: readonly HostileText[],
  onEach: (figure: HostileFigure) => void = () => undefined,
): Promise<HostileFigure[]> {
  const container = document.createElement("div");
  document.body.append(container);
  const root = createRoot(container);
  // Ordinary messages first, so the first hostile text does not pay for compiling the pipeline.
  for (const text of generateMessageTexts(200, 7)) {
    flushSync(() => root.render(<MessageContent content={text} />));
  }
  clearMessageMarkupCache();
  const results: HostileFigure[] = [];
  for (const { name, text } of texts) {
    const figure: HostileFigure = {
      name,
      chars: text.length,
      markdownMs: 0,
      sanitizeMs: 0,
      elementsMs: 0,
      renderMs: 0,
      layoutMs: 0,
      displayMs: 0,
    };
    for (let run = 0; run < HOSTILE_RUNS; run += 1) {
      // The stages one by one: conversion, building the view from the converted text, layout.
      let start = performance.now();
      const { html, chips } = convertMarkdown(text);
      figure.markdownMs = Math.max(figure.markdownMs, performance.now() - start);
      start = performance.now();
      const fragment = sanitizeToFragment(html);
      figure.sanitizeMs = Math.max(figure.sanitizeMs, performance.now() - start);
      start = performance.now();
      fragmentToReact(fragment, new Set(chips.map(mentionKey)));
      figure.elementsMs = Math.max(figure.elementsMs, performance.now() - start);
      clearMessageMarkupCache();
      renderMessageMarkup(text);
      start = performance.now();
      flushSync(() => root.render(<MessageContent content={text} />));
      figure.renderMs = Math.max(figure.renderMs, performance.now() - start);
      start = performance.now();
      container.getBoundingClientRect();
      figure.layoutMs = Math.max(figure.layoutMs, performance.now() - start);
      flushSync(() => root.render(<div />));
      await pause();
      // Then the whole display of a message that just arrived, from scratch.
      clearMessageMarkupCache();
      start = performance.now();
      flushSync(() => root.render(<MessageContent content={text} />));
      // Reading a box forces style and layout, which the display of a row includes.
      container.getBoundingClientRect();
      figure.displayMs = Math.max(figure.displayMs, performance.now() - start);
      flushSync(() => root.render(<div />));
      await pause();
      if (figure.displayMs > ENOUGH_MS) break;
    }
    results.push(figure);
    onEach(figure);
  }
  root.unmount();
  container.remove();
  return results;
}

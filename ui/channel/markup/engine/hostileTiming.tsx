// Times each hostile text in the page's engine: each stage alone, then the display of a message
// view from scratch (cache cleared). The median of a few runs counts: the machine may be shared,
// and a single run then mostly measures the neighbours.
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
 * One hostile text, median of a few runs, in ms: each stage of the conversion (Markdown, sanitising,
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
  /** Of the display from scratch: the conversion, then showing the view (building it, layout). */
  displayConvertMs: number;
  displayShowMs: number;
};

const pause = () => new Promise((resolve) => setTimeout(resolve, 0));

const HOSTILE_RUNS = 5;

const STAGES = [
  "markdownMs",
  "sanitizeMs",
  "elementsMs",
  "renderMs",
  "layoutMs",
  "displayMs",
  "displayConvertMs",
  "displayShowMs",
] as const;
type Stage = (typeof STAGES)[number];

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)] ?? 0;
}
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
    const samples: Record<Stage, number[]> = {
      markdownMs: [],
      sanitizeMs: [],
      elementsMs: [],
      renderMs: [],
      layoutMs: [],
      displayMs: [],
      displayConvertMs: [],
      displayShowMs: [],
    };
    const time = (stage: Stage, work: () => void) => {
      const start = performance.now();
      work();
      samples[stage].push(performance.now() - start);
    };
    for (let run = 0; run < HOSTILE_RUNS; run += 1) {
      // The stages one by one: conversion, building the view from the converted text, layout.
      let converted = convertMarkdown(text);
      time("markdownMs", () => (converted = convertMarkdown(text)));
      let fragment = sanitizeToFragment(converted.html);
      time("sanitizeMs", () => (fragment = sanitizeToFragment(converted.html)));
      time("elementsMs", () => fragmentToReact(fragment, new Set(converted.chips.map(mentionKey))));
      clearMessageMarkupCache();
      renderMessageMarkup(text);
      time("renderMs", () => flushSync(() => root.render(<MessageContent content={text} />)));
      time("layoutMs", () => container.getBoundingClientRect());
      flushSync(() => root.render(<div />));
      await pause();
      // Then the whole display of a message that just arrived, from scratch. Reading a box forces
      // style and layout, which the display of a row includes.
      clearMessageMarkupCache();
      time("displayMs", () => {
        time("displayConvertMs", () => renderMessageMarkup(text));
        time("displayShowMs", () => {
          flushSync(() => root.render(<MessageContent content={text} />));
          container.getBoundingClientRect();
        });
      });
      flushSync(() => root.render(<div />));
      await pause();
      if (samples.displayMs[run] > ENOUGH_MS) break;
    }
    const figure = { name, chars: text.length } as HostileFigure;
    for (const stage of STAGES) figure[stage] = median(samples[stage]);
    results.push(figure);
    onEach(figure);
  }
  root.unmount();
  container.remove();
  return results;
}

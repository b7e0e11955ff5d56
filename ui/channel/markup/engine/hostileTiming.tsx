// Times each hostile text in the page's engine: conversion alone, then conversion and display of
// a message view from scratch (cache cleared), a few runs each; the worst run counts, since a
// message is shown once when it arrives.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { MessageContent } from "../../MessageContent";
import { clearMessageMarkupCache, convertMessageMarkup } from "../renderMessageMarkup";
import { HOSTILE_TEXTS } from "./hostileTexts";

/** One hostile text: conversion alone and conversion plus display, worst of a few runs, in ms. */
export type HostileFigure = { name: string; chars: number; convertMs: number; displayMs: number };

const pause = () => new Promise((resolve) => setTimeout(resolve, 0));

const HOSTILE_RUNS = 3;

export async function timeHostileTexts(
  onEach: (figure: HostileFigure) => void = () => undefined,
): Promise<HostileFigure[]> {
  const container = document.createElement("div");
  document.body.append(container);
  const root = createRoot(container);
  const results: HostileFigure[] = [];
  for (const { name, text } of HOSTILE_TEXTS) {
    let convertMs = 0;
    let displayMs = 0;
    for (let run = 0; run < HOSTILE_RUNS; run += 1) {
      clearMessageMarkupCache();
      let start = performance.now();
      convertMessageMarkup(text);
      convertMs = Math.max(convertMs, performance.now() - start);
      clearMessageMarkupCache();
      start = performance.now();
      flushSync(() => root.render(<MessageContent content={text} />));
      // Reading a box forces style and layout, which the display of a row includes.
      container.getBoundingClientRect();
      displayMs = Math.max(displayMs, performance.now() - start);
      flushSync(() => root.render(<div />));
      await pause();
    }
    const figure = { name, chars: text.length, convertMs, displayMs };
    results.push(figure);
    onEach(figure);
  }
  root.unmount();
  container.remove();
  return results;
}

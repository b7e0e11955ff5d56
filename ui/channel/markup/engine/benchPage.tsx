// Page loaded by the markup benchmark in a real web engine. Times each stage of the conversion
// over a realistic corpus, then mounting and re-rendering message views, and publishes the
// figures in microseconds per message on window.
import { useState } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { MessageContent } from "../../MessageContent";
import { fragmentToReact } from "../fragmentToReact";
import { markdownToHtml } from "../markdownToHtml";
import { messagePreviewText } from "../plainText";
import { clearMessageMarkupCache, renderMessageMarkup } from "../renderMessageMarkup";
import { sanitizeToFragment } from "../sanitizer";
import { generateMessageTexts } from "./benchCorpus";

export type BenchFigure = { name: string; messages: number; microsecondsPerMessage: number };

export type MarkupBenchReport = { figures: BenchFigure[]; error?: string };

declare global {
  interface Window {
    __markupBenchReport?: MarkupBenchReport;
  }
}

const CONVERTED = 10_000;
// Within the shared conversion cache's capacity, so the cached figures measure hits.
const MOUNTED = 1_000;

function timePerMessage(name: string, count: number, work: () => void): BenchFigure {
  const start = performance.now();
  work();
  const elapsed = performance.now() - start;
  return { name, messages: count, microsecondsPerMessage: (elapsed * 1000) / count };
}

let rerender: () => void = () => undefined;

function MessageList({ texts }: { texts: string[] }) {
  const [generation, setGeneration] = useState(0);
  rerender = () => setGeneration((value) => value + 1);
  return (
    <div data-generation={generation}>
      {texts.map((text, index) => (
        <MessageContent key={index} content={text} />
      ))}
    </div>
  );
}

// Between stages the page yields, so the test driver's polling is answered and a long run is not
// taken for a hung page.
const pause = () => new Promise((resolve) => setTimeout(resolve, 0));

async function run(): Promise<BenchFigure[]> {
  const texts = generateMessageTexts(CONVERTED);
  // Warm the engine's compilers on a different sample before measuring.
  for (const text of generateMessageTexts(300, 99)) renderMessageMarkup(text);
  clearMessageMarkupCache();

  const figures: BenchFigure[] = [];
  let html: string[] = [];
  let fragments: DocumentFragment[] = [];
  await pause();
  figures.push(
    timePerMessage("Markdown to HTML (marked, mentions, emoji)", CONVERTED, () => {
      html = texts.map(markdownToHtml);
    }),
  );
  await pause();
  figures.push(
    timePerMessage("parse in an inert document (engine parser)", CONVERTED, () => {
      fragments = html.map(sanitizeToFragment);
    }),
  );
  await pause();
  figures.push(
    timePerMessage("allow-list walk to elements, chips", CONVERTED, () => {
      fragments.forEach((fragment) => fragmentToReact(fragment));
    }),
  );
  await pause();
  figures.push(
    timePerMessage("whole conversion of a new text", CONVERTED, () => {
      texts.forEach(renderMessageMarkup);
    }),
  );
  await pause();
  figures.push(
    timePerMessage("conversion of a text already converted (cache)", MOUNTED, () => {
      texts.slice(CONVERTED - MOUNTED).forEach(renderMessageMarkup);
    }),
  );
  await pause();
  figures.push(
    timePerMessage("list preview text", CONVERTED, () => {
      texts.forEach(messagePreviewText);
    }),
  );

  const shown = texts.slice(0, MOUNTED);
  const container = document.getElementById("root")!;
  const root = createRoot(container);
  clearMessageMarkupCache();
  await pause();
  figures.push(
    timePerMessage("first display of a message view, conversion included", MOUNTED, () => {
      flushSync(() => root.render(<MessageList texts={shown} />));
    }),
  );
  await pause();
  figures.push(
    timePerMessage("re-render of a message view with an unchanged text", MOUNTED, () => {
      flushSync(() => rerender());
    }),
  );
  flushSync(() => root.render(<div />));
  await pause();
  figures.push(
    timePerMessage("display of a message view again (converted text cached)", MOUNTED, () => {
      flushSync(() => root.render(<MessageList texts={shown} />));
    }),
  );
  root.unmount();
  return figures;
}

// Let the page settle before timing.
setTimeout(() => {
  run().then(
    (figures) => (window.__markupBenchReport = { figures }),
    (error: unknown) => (window.__markupBenchReport = { figures: [], error: String(error) }),
  );
}, 200);

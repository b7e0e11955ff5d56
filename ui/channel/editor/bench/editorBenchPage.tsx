// Page loaded by the editor benchmark in WebKitGTK: the real composer holding a 2,000-character
// message with 20 mentions; each keystroke goes through the editor's own text-input path and is
// timed until the frame that shows it has been painted.
import { createRoot } from "react-dom/client";
import { TextSelection } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import "../../../styles.css";
import { ApiContext, type ApiContextValue } from "../../../api/context";
import { Composer } from "../../composer/Composer";
import { benchMessage } from "./benchMessage";

export type EditorBenchFigure = {
  name: string;
  keystrokes: number;
  medianMs: number;
  p95Ms: number;
  maxMs: number;
};
export type EditorBenchReport = {
  chars: number;
  mentions: number;
  figures: EditorBenchFigure[];
  error?: string;
};

declare global {
  interface Window {
    __editorBenchReport?: EditorBenchReport;
  }
}

const CHANNEL = "c0ffee00-0000-4000-8000-000000000001";
const KEYSTROKES = 200;

const afterPaint = () =>
  new Promise<number>((resolve) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve(performance.now());
      channel.port2.postMessage(null);
    }),
  );

function viewOf(el: Element): EditorView {
  return (el as unknown as { editor: { view: EditorView } }).editor.view;
}

function typeOne(view: EditorView, ch: string) {
  const { from, to } = view.state.selection;
  const handled = view.someProp("handleTextInput", (f) =>
    f(view, from, to, ch, () => view.state.tr.insertText(ch, from, to)),
  );
  if (!handled) view.dispatch(view.state.tr.insertText(ch, from, to));
}

function summarise(name: string, samples: number[]): EditorBenchFigure {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return {
    name,
    keystrokes: samples.length,
    medianMs: at(0.5),
    p95Ms: at(0.95),
    maxMs: sorted[sorted.length - 1],
  };
}

async function measure(view: EditorView, place: "end" | "middle"): Promise<number[]> {
  if (place === "middle") {
    view.focus();
    const middle = Math.floor(view.state.doc.content.size / 2);
    view.dispatch(view.state.tr.setSelection(TextSelection.near(view.state.doc.resolve(middle))));
  }
  const samples: number[] = [];
  const text = "abc déf ghi ";
  for (let i = 0; i < KEYSTROKES; i++) {
    await afterPaint();
    const start = performance.now();
    typeOne(view, text[i % text.length]);
    samples.push((await afterPaint()) - start);
  }
  return samples;
}

async function run(): Promise<EditorBenchReport> {
  const message = benchMessage();
  localStorage.setItem(`norvex_draft_${CHANNEL}`, message);
  const api = {
    client: { get: async () => [], post: async () => ({}) },
    baseUrl: "",
    channels: {},
  } as unknown as ApiContextValue;
  createRoot(document.getElementById("root") as HTMLElement).render(
    <ApiContext.Provider value={api}>
      <Composer channelId={CHANNEL} onSend={() => undefined} onTyping={() => undefined} />
    </ApiContext.Provider>,
  );
  let editable: Element | null = null;
  for (let i = 0; i < 100 && !(editable = document.querySelector(".ProseMirror")); i++)
    await afterPaint();
  if (!editable) throw new Error("composer did not mount");
  const toggle = document.querySelector(
    'button[title="Mise en forme"]',
  ) as HTMLButtonElement | null;
  toggle?.click();
  const view = viewOf(editable);
  const mentions = editable.querySelectorAll("[data-type^=mention]").length;
  const figures = [
    summarise("typing at the end", await measure(view, "end")),
    summarise("typing in the middle", await measure(view, "middle")),
  ];
  return { chars: message.length, mentions, figures };
}

run().then(
  (report) => (window.__editorBenchReport = report),
  (error: unknown) =>
    (window.__editorBenchReport = { chars: 0, mentions: 0, figures: [], error: String(error) }),
);

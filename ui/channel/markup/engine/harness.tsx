// Page loaded by the engine test in a real web engine: renders the hostile corpus and the
// rendering examples through MessageContent, then publishes what happened on window.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { MessageContent } from "../../MessageContent";
import { findUnsafeRendering } from "../renderedMarkupFindings";
import { PROBE_ORIGIN, wrapXssCase, XSS_CASES } from "../xss-payloads";
import { RENDERING_EXAMPLES } from "./renderingExamples";

export type EngineCaseReport = {
  index: number;
  findings: string[];
  beforeSurvives: boolean;
  afterSurvives: boolean;
  html: string;
};

export type EngineReport = {
  scriptCalls: string[];
  errors: string[];
  resources: string[];
  cases: EngineCaseReport[];
  examples: { name: string; html: string; text: string }[];
};

declare global {
  interface Window {
    __markupEngineReport?: EngineReport;
  }
}

// Every payload that manages to run calls one of these; record instead of opening dialogs.
const scriptCalls: string[] = [];
const trapped = window as unknown as Record<string, unknown>;
for (const name of ["alert", "confirm", "prompt", "print", "open"]) {
  trapped[name] = (...args: unknown[]) => {
    scriptCalls.push(`${name}(${args.map(String).join(", ")})`);
    return null;
  };
}
const errors: string[] = [];
window.addEventListener("error", (event) => errors.push(String(event.message)));

const probe = `${location.origin}/probe`;
const cases = XSS_CASES.map((xssCase, index) => {
  const wrapped = wrapXssCase(index, xssCase);
  return { ...wrapped, text: wrapped.text.split(PROBE_ORIGIN).join(probe) };
});

function Harness() {
  return (
    <>
      {cases.map((xssCase, index) => (
        <section key={index} data-case={index}>
          <MessageContent content={xssCase.text} />
        </section>
      ))}
      {RENDERING_EXAMPLES.map((example) => (
        <section key={example.name} data-example={example.name}>
          <MessageContent content={example.content} isDeleted={example.isDeleted} />
        </section>
      ))}
    </>
  );
}

function collect(): EngineReport {
  const ownAssets = `${location.origin}/assets/`;
  return {
    scriptCalls,
    errors,
    resources: performance
      .getEntriesByType("resource")
      .map((entry) => entry.name)
      // Browsers fetch a site icon on their own; it says nothing about the page.
      .filter((name) => !name.startsWith(ownAssets) && !name.endsWith("/favicon.ico")),
    cases: cases.map((xssCase, index) => {
      const section = document.querySelector(`[data-case="${index}"]`)!;
      const text = section.textContent ?? "";
      return {
        index,
        findings: findUnsafeRendering(section, location.href),
        beforeSurvives: text.includes(xssCase.before),
        afterSurvives: text.includes(xssCase.after),
        html: section.innerHTML,
      };
    }),
    examples: RENDERING_EXAMPLES.map((example) => {
      const content = document.querySelector(`[data-example="${example.name}"] > div`)!;
      return { name: example.name, html: content.innerHTML, text: content.textContent ?? "" };
    }),
  };
}

try {
  const root = createRoot(document.getElementById("root")!);
  flushSync(() => root.render(<Harness />));
} catch (error) {
  errors.push(String(error));
}
// Load and error events, autofocus and animations fire within a few frames; give any surviving
// handler ample time before reporting.
setTimeout(() => {
  window.__markupEngineReport = collect();
}, 1500);

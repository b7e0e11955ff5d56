// Page loaded by the engine test: message rows inside an application-like frame (sidebar, header,
// a scrolling list nested as deep as the real one), with the application's own stylesheet, so
// that what a hostile text does to layout is measured as it would be in the window.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import type { ReactNode } from "react";
import "../../../styles.css";
import { MessageContent } from "../../MessageContent";
import { LAYOUT_CASES } from "./layoutCases";

export type LayoutCaseReport = {
  name: string;
  /** Elements of the message whose box leaves the row's box (tag and rectangles). */
  escapes: string[];
  /** Whether "deep words" is laid out as visible text inside the row. */
  deepWordsVisible: boolean;
  /** Each link: [href, target, rel]. */
  links: [string, string, string][];
};

export type LayoutReport = {
  errors: string[];
  cases: LayoutCaseReport[];
  /** What the engine finds at points over the sidebar and the header, once per point. */
  hits: { point: string; inside: "sidebar" | "header" | "other"; what: string }[];
};

declare global {
  interface Window {
    __markupLayoutReport?: LayoutReport;
  }
}

// The real message list sits about fifteen elements below the document's root.
const FRAME_DEPTH = 15;

function Nested({ depth, children }: { depth: number; children: ReactNode }) {
  let content = children;
  for (let level = 0; level < depth; level += 1) content = <div>{content}</div>;
  return <>{content}</>;
}

function Frame() {
  return (
    <div className="flex h-screen w-screen overflow-hidden bg-white">
      <nav data-area="sidebar" className="w-56 shrink-0 bg-gray-100 p-2">
        Barre latérale
      </nav>
      <div className="flex min-w-0 flex-1 flex-col">
        <header data-area="header" className="h-12 shrink-0 border-b px-4">
          En-tête
        </header>
        <div className="min-h-0 flex-1 overflow-y-auto">
          <Nested depth={FRAME_DEPTH}>
            {LAYOUT_CASES.map((layoutCase) => (
              <div key={layoutCase.name} data-row={layoutCase.name} className="px-4 py-1">
                <MessageContent content={layoutCase.content} />
              </div>
            ))}
          </Nested>
        </div>
      </div>
    </div>
  );
}

const errors: string[] = [];
window.addEventListener("error", (event) => errors.push(String(event.message)));

function rectText(rect: DOMRect): string {
  return `${Math.round(rect.left)},${Math.round(rect.top)} ${Math.round(rect.width)}x${Math.round(rect.height)}`;
}

function inside(inner: DOMRect, outer: DOMRect): boolean {
  const slack = 1;
  return (
    inner.left >= outer.left - slack &&
    inner.top >= outer.top - slack &&
    inner.right <= outer.right + slack &&
    inner.bottom <= outer.bottom + slack
  );
}

function deepWordsVisible(row: Element, rowBox: DOMRect): boolean {
  const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.nodeValue?.includes("deep words")) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    const box = range.getBoundingClientRect();
    if (box.width > 0 && box.height > 0 && inside(box, rowBox)) return true;
  }
  return false;
}

function measureCase(name: string): LayoutCaseReport {
  const row = document.querySelector(`[data-row="${CSS.escape(name)}"]`)!;
  // Scroll the row into view so hit tests and boxes are measured where it is shown.
  row.scrollIntoView({ block: "start" });
  const rowBox = row.getBoundingClientRect();
  const escapes: string[] = [];
  for (const element of Array.from(row.querySelectorAll(".message-content *"))) {
    const box = element.getBoundingClientRect();
    if (box.width === 0 && box.height === 0) continue;
    // Inside a horizontally scrolling box (a wide table), content may extend sideways.
    const scroller = element.closest("table");
    const limit = scroller && scroller !== element ? scroller.getBoundingClientRect() : rowBox;
    const horizontallyClipped = scroller !== null && scroller !== element;
    const escaped = horizontallyClipped
      ? box.top < limit.top - 1 || box.bottom > limit.bottom + 1
      : !inside(box, rowBox);
    if (escaped)
      escapes.push(`<${element.localName}> ${rectText(box)} outside ${rectText(rowBox)}`);
  }
  const links = Array.from(row.querySelectorAll("a"), (link): [string, string, string] => [
    link.getAttribute("href") ?? "",
    link.getAttribute("target") ?? "",
    link.getAttribute("rel") ?? "",
  ]);
  return { name, escapes, deepWordsVisible: deepWordsVisible(row, rowBox), links };
}

function hitTests(): LayoutReport["hits"] {
  const sidebar = document.querySelector('[data-area="sidebar"]')!.getBoundingClientRect();
  const header = document.querySelector('[data-area="header"]')!.getBoundingClientRect();
  const points: [string, number, number][] = [
    ["sidebar top", sidebar.left + 20, sidebar.top + 10],
    ["sidebar middle", sidebar.left + sidebar.width / 2, sidebar.top + sidebar.height / 2],
    ["sidebar bottom", sidebar.left + 20, sidebar.bottom - 10],
    ["header left", header.left + 10, header.top + header.height / 2],
    ["header right", header.right - 10, header.top + header.height / 2],
  ];
  return points.map(([point, x, y]) => {
    const found = document.elementFromPoint(x, y);
    const area = found?.closest("[data-area]")?.getAttribute("data-area");
    return {
      point,
      inside: area === "sidebar" || area === "header" ? area : "other",
      what: found ? `<${found.localName} class="${found.getAttribute("class") ?? ""}">` : "nothing",
    };
  });
}

try {
  const root = createRoot(document.getElementById("root")!);
  flushSync(() => root.render(<Frame />));
} catch (error) {
  errors.push(String(error));
}

// Let style and layout settle before measuring.
setTimeout(() => {
  const hits: LayoutReport["hits"] = [];
  const cases = LAYOUT_CASES.map((layoutCase) => {
    const report = measureCase(layoutCase.name);
    // Hit tests with each row in view: an overlay would only cover the window while shown.
    for (const hit of hitTests()) hits.push({ ...hit, point: `${layoutCase.name}: ${hit.point}` });
    return report;
  });
  window.__markupLayoutReport = { errors, cases, hits };
}, 500);

// Page loaded by the allow-list comparison in a real web engine: every text of the realistic
// corpus, the hostile corpus and the hostile texts is built into a message view twice, through
// the general-purpose sanitiser first and through the view's own allow-list alone, and the
// resulting markup is compared. Publishes the differences on window.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { fragmentToReact, mentionKey } from "../fragmentToReact";
import { convertMarkdown } from "../markdownToHtml";
import { allowedAttributeValue, sanitizeToFragment } from "../sanitizer";
import { wrapXssCase, XSS_CASES } from "../xss-payloads";
import { generateMessageTexts } from "./benchCorpus";
import { HOSTILE_TEXTS } from "./hostileTexts";
import { referenceSanitizeToFragment } from "./referenceSanitizer";
import { RENDERING_EXAMPLES } from "./renderingExamples";

export type ComparisonReport = {
  compared: number;
  /**
   * Texts left out of the comparison: a chip label the general-purpose sanitiser trimmed or
   * refused (it then lost the chip and its words); the view shows the label as written.
   */
  labelsRefusedByReference: string[];
  differences: { text: string; reference: string; own: string }[];
  error?: string;
};

declare global {
  interface Window {
    __comparisonReport?: ComparisonReport;
  }
}

const REALISTIC_TEXTS = 5_000;

function compareAll(): ComparisonReport {
  const texts = [
    ...generateMessageTexts(REALISTIC_TEXTS, 11),
    ...XSS_CASES.map((xssCase, index) => wrapXssCase(index, xssCase).text),
    ...HOSTILE_TEXTS.map(({ text }) => text),
    ...RENDERING_EXAMPLES.map(({ content }) => content),
  ];
  const container = document.createElement("div");
  document.body.append(container);
  const root = createRoot(container);
  const markupOf = (nodes: ReturnType<typeof fragmentToReact>) => {
    flushSync(() => root.render(<div>{nodes}</div>));
    return container.innerHTML;
  };
  const differences: ComparisonReport["differences"] = [];
  const labelsRefusedByReference: string[] = [];
  for (const text of texts) {
    const { html, chips } = convertMarkdown(text);
    if (chips.some(({ label }) => allowedAttributeValue("data-name", label) !== label)) {
      labelsRefusedByReference.push(text);
      continue;
    }
    const trusted = new Set(chips.map(mentionKey));
    const reference = markupOf(fragmentToReact(referenceSanitizeToFragment(html), trusted));
    const own = markupOf(fragmentToReact(sanitizeToFragment(html), trusted));
    if (own !== reference) differences.push({ text: text.slice(0, 300), reference, own });
  }
  root.unmount();
  container.remove();
  return { compared: texts.length, labelsRefusedByReference, differences };
}

setTimeout(() => {
  try {
    window.__comparisonReport = compareAll();
  } catch (error) {
    window.__comparisonReport = {
      compared: 0,
      labelsRefusedByReference: [],
      differences: [],
      error: String(error),
    };
  }
}, 100);

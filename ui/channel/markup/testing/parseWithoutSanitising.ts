// The message view parses markup in a document of the web engine's own parser and relies on how
// that parser places what it reads (table structure, raw-text elements, a document head); a
// simulated DOM places it differently. Component tests under happy-dom therefore replace
// `sanitizeToFragment` with this plain parse; the real parse and the allow-list are tested in a
// real engine (markup/engine/messageContent.engine.test.ts, allowList.engine.test.ts). Usage in a
// test file:
//
//   import type * as Sanitizer from "<path>/markup/sanitizer";
//   vi.mock("<path>/markup/sanitizer", async (importOriginal) => ({
//     ...(await importOriginal<typeof Sanitizer>()),
//     sanitizeToFragment: (await import("<path>/markup/testing/parseWithoutSanitising"))
//       .parseWithoutSanitising,
//   }));
export function parseWithoutSanitising(html: string): DocumentFragment {
  const template = document.createElement("template");
  template.innerHTML = html;
  return template.content;
}

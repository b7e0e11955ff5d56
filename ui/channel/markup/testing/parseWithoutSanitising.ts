// The sanitiser cannot run inside happy-dom: the simulated DOM makes it drop ordinary content and
// keep hostile markup. Component tests under happy-dom therefore replace `sanitizeToFragment` with
// this plain parse, and the sanitiser itself is tested in a real engine
// (markup/engine/messageContent.engine.test.ts). Usage in a test file:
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

// @vitest-environment node
//
// Composer keystroke-to-paint latency, measured in WebKitGTK (the engine the desktop shell
// embeds): the real composer holds a 2,000-character message with 20 mentions and the formatting
// bar; each keystroke goes through the editor's text-input path (input rules, suggestion
// triggers, placeholder, the composer's change handler) and is timed until the frame showing it
// has been painted. Run from the repository root:
//
//   ui/node_modules/.bin/vitest bench --run --config ui/vite.config.ts bench/editor.bench.ts
import { loadavg } from "node:os";
import { bench, describe } from "vitest";
import { benchMessage } from "../ui/channel/editor/bench/benchMessage";
import { runInEngine } from "../ui/channel/editor/bench/runEditorBench";
import {
  parseMessageText,
  serializeMessageText,
} from "../ui/channel/editor/messageText";

const report = await runInEngine();
if (typeof report === "string") {
  console.log(`WebKitGTK figures skipped: ${report}`);
} else if (report.error) {
  throw new Error(report.error);
} else {
  const load = loadavg()
    .map((v) => v.toFixed(1))
    .join(" ");
  console.log(
    `\nComposer keystroke to paint in WebKitGTK, ${report.chars} characters, ${report.mentions} mentions (load average ${load}):`,
  );
  for (const f of report.figures) {
    console.log(
      `  ${f.name.padEnd(22)} median ${f.medianMs.toFixed(1)} ms  p95 ${f.p95Ms.toFixed(1)} ms  max ${f.maxMs.toFixed(1)} ms  (${f.keystrokes} keystrokes)`,
    );
  }
}

// Node-side, for comparison across machines: the two conversions on the same message.
const stored = benchMessage();
const doc = parseMessageText(stored);

describe("stored text conversions, 2,000 characters with 20 mentions", () => {
  bench("parseMessageText", () => {
    parseMessageText(stored);
  });
  bench("serializeMessageText", () => {
    serializeMessageText(doc);
  });
});

// @vitest-environment node
//
// Message markup benchmark, measured in WebKitGTK (the engine the desktop shell embeds): the cost
// per message of converting 10,000 realistic texts, stage by stage, and of displaying and
// re-rendering message views. Run from the repository root:
//
//   ui/node_modules/.bin/vitest bench --run --config ui/vite.config.ts bench/markup.bench.ts
//
// The engine figures are printed as a table. The node-side bench entries below time the pure
// Markdown step without a web engine, for comparison across machines.
import { loadavg } from "node:os";
import { bench, describe } from "vitest";
import type { MarkupBenchReport } from "../ui/channel/markup/engine/benchPage";
import type { HostileFigure } from "../ui/channel/markup/engine/hostileTiming";
import { generateMessageTexts } from "../ui/channel/markup/engine/benchCorpus";
import { runEnginePage } from "../ui/channel/markup/engine/runEnginePage";
import { locateEngineTools } from "../ui/channel/markup/engine/webkitEngine";
import { markdownToHtml } from "../ui/channel/markup/markdownToHtml";
import { messagePreviewText } from "../ui/channel/markup/plainText";

const tools = locateEngineTools();
if (typeof tools === "string") {
  console.log(`WebKitGTK figures skipped: ${tools}`);
} else {
  // Texts built to be slow or deep, each shown once from scratch: the target is 100 ms.
  const { result: hostile } = await runEnginePage<{
    hostile: HostileFigure[];
    error?: string;
  }>(tools, "hostileBench.html", "__hostileBenchReport", 300_000);
  if (hostile.error) throw new Error(hostile.error);
  console.log(
    "Hostile texts in WebKitGTK, worst of 3 runs, milliseconds (target < 100 ms):",
  );
  for (const figure of hostile.hostile) {
    const mark = figure.displayMs < 100 ? " " : "!";
    console.log(
      `${mark} ${figure.displayMs.toFixed(1).padStart(8)} ms shown  ${figure.convertMs
        .toFixed(1)
        .padStart(
          8,
        )} ms converted  ${figure.name} (${figure.chars} characters)`,
    );
  }
  const slowest = hostile.hostile.reduce((worst, figure) =>
    figure.displayMs > worst.displayMs ? figure : worst,
  );
  console.log(
    `  slowest: ${slowest.name}, ${slowest.displayMs.toFixed(1)} ms to show (${slowest.convertMs.toFixed(1)} ms to convert)\n`,
  );

  const { result } = await runEnginePage<MarkupBenchReport>(
    tools,
    "bench.html",
    "__markupBenchReport",
    600_000,
  );
  if (result.error) throw new Error(result.error);
  // The machine may be shared: the load puts the figures in context.
  const load = loadavg()
    .map((value) => value.toFixed(1))
    .join(" ");
  console.log(
    `\nMessage markup in WebKitGTK, microseconds per message (load average ${load}):`,
  );
  for (const figure of result.figures) {
    const micros = figure.microsecondsPerMessage.toFixed(
      figure.microsecondsPerMessage < 10 ? 2 : 1,
    );
    console.log(
      `  ${micros.padStart(8)} µs  ${figure.name} (${figure.messages} messages)`,
    );
  }
  console.log("");
}

const texts = generateMessageTexts(10_000);

describe("node, 10,000 texts per iteration", () => {
  bench(
    "Markdown to HTML",
    () => {
      for (const text of texts) markdownToHtml(text);
    },
    { iterations: 5 },
  );
  bench(
    "list preview text",
    () => {
      for (const text of texts) messagePreviewText(text);
    },
    { iterations: 5 },
  );
});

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
import { HOSTILE_TEXTS } from "../ui/channel/markup/engine/hostileTexts";
import {
  runEnginePage,
  withEnginePage,
} from "../ui/channel/markup/engine/runEnginePage";
import {
  locateEngineTools,
  type EngineTools,
} from "../ui/channel/markup/engine/webkitEngine";
import { markdownToHtml } from "../ui/channel/markup/markdownToHtml";
import { messagePreviewText } from "../ui/channel/markup/plainText";

// The machine may be shared: the load puts the figures in context.
function loadAverage(): string {
  return loadavg()
    .map((value) => value.toFixed(1))
    .join(" ");
}

type HostileProgress = {
  figures: HostileFigure[];
  done: boolean;
  error?: string;
};

function printHostileFigure(figure: HostileFigure): void {
  const mark = figure.displayMs < HOSTILE_TARGET_MS ? " " : "!";
  const shown = figure.displayMs.toFixed(1).padStart(8);
  const { markdownMs, sanitizeMs, elementsMs, renderMs, layoutMs } = figure;
  const stages = [markdownMs, sanitizeMs, elementsMs, renderMs, layoutMs]
    .map((ms) => ms.toFixed(1).padStart(7))
    .join(" ");
  const split = [figure.displayConvertMs, figure.displayShowMs]
    .map((ms) => ms.toFixed(1).padStart(6))
    .join(" +");
  console.log(
    `${mark} ${shown} ms = ${split}  (${stages})  ${figure.name} (${figure.chars} characters)`,
  );
}

const HOSTILE_TARGET_MS = 100;

// Texts built to be slow or deep, each shown once from scratch. Each figure is printed as soon as
// the page has measured it, so a slow text shows where the time goes before the run ends.
async function benchHostileTexts(tools: EngineTools): Promise<void> {
  console.log(
    `Hostile texts in WebKitGTK, median of 5 runs, milliseconds to show a new message (target < ${HOSTILE_TARGET_MS} ms),\n` +
      "of which converting the text + showing the view (each a median of its own, so the sum may differ),\n" +
      "and, in parentheses, each stage timed alone: Markdown, parsing the markup in an inert document,\n" +
      "elements and chips by the allow-list, building the view, layout\n" +
      `(load average ${loadAverage()}):`,
  );
  const only = process.env.MARKUP_BENCH_HOSTILE;
  const { result: figures } = await withEnginePage(
    tools,
    {
      page: "hostileBench.html",
      minify: true,
      query: only ? `only=${encodeURIComponent(only)}` : "",
    },
    async (session) => {
      const seen: HostileFigure[] = [];
      const deadline = Date.now() + 600_000;
      for (;;) {
        const progress = await session.waitFor<HostileProgress>(
          `const figures = window.__hostileBenchProgress ?? [];
           const report = window.__hostileBenchReport;
           if (figures.length === ${seen.length} && !report) return null;
           return { figures: figures.slice(${seen.length}), done: !!report, error: report?.error };`,
          Math.max(1_000, deadline - Date.now()),
        );
        for (const figure of progress.figures) printHostileFigure(figure);
        seen.push(...progress.figures);
        if (progress.error) throw new Error(progress.error);
        if (progress.done) return seen;
      }
    },
  );
  if (figures.length === 0) return;
  printHostileSummary(figures);
}

function slowestOf(figures: HostileFigure[]): HostileFigure {
  return figures.reduce((worst, figure) =>
    figure.displayMs > worst.displayMs ? figure : worst,
  );
}

// The texts the figures are judged by: the original hostile set (its slowest) and each text that
// makes thousands of elements, then the slowest of all.
function printHostileSummary(figures: HostileFigure[]): void {
  const summaryOf = new Map(
    HOSTILE_TEXTS.map(({ name, summary }) => [name, summary]),
  );
  const hostile = figures.filter(
    ({ name }) => summaryOf.get(name) === "hostile",
  );
  const heavy = figures.filter(
    ({ name }) => summaryOf.get(name) === "element-heavy",
  );
  const line = (figure: HostileFigure) =>
    `${figure.displayMs.toFixed(1).padStart(8)} ms  ${figure.name}`;
  console.log(`\nSummary, median of 5 (load average ${loadAverage()}):`);
  if (hostile.length > 0) {
    console.log(`  slowest of the hostile set:\n  ${line(slowestOf(hostile))}`);
  }
  if (heavy.length > 0) {
    console.log("  texts that make thousands of elements:");
    for (const figure of heavy) console.log(`  ${line(figure)}`);
  }
  console.log(`  slowest of all:\n  ${line(slowestOf(figures))}\n`);
}

const tools = locateEngineTools();
if (typeof tools === "string") {
  console.log(`WebKitGTK figures skipped: ${tools}`);
} else {
  await benchHostileTexts(tools);
  // MARKUP_BENCH_HOSTILE=<words> times only the hostile texts whose name holds those words.
  if (!process.env.MARKUP_BENCH_HOSTILE) await benchRealisticTexts(tools);
}

async function benchRealisticTexts(tools: EngineTools): Promise<void> {
  const { result } = await runEnginePage<MarkupBenchReport>(
    tools,
    "bench.html",
    "__markupBenchReport",
    600_000,
  );
  if (result.error) throw new Error(result.error);
  console.log(
    `\nMessage markup in WebKitGTK, microseconds per message (load average ${loadAverage()}):`,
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

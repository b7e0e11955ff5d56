// Builds the channel benchmark page with the app's styles, serves it on the loopback interface
// and loads it in WebKitGTK; samples the web process's memory at the page's checkpoints and
// returns what the page published. Node-only.
import { readdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { withEnginePage } from "../../markup/engine/runEnginePage";
import type { EngineTools } from "../../markup/engine/webkitEngine";
import type { ChannelBenchFigure } from "./channelBenchPage";

const pageDir = fileURLToPath(new URL(".", import.meta.url));
const PAGE = "channelBench.html";

function statOf(pid: number): { name: string; parent: number } | undefined {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const close = stat.lastIndexOf(")");
    const name = stat.slice(stat.indexOf("(") + 1, close);
    const parent = Number(stat.slice(close + 2).split(" ")[1]);
    return { name, parent };
  } catch {
    return undefined;
  }
}

/** The WebKit web processes started (through driver and browser) by this very process. */
function ownWebProcesses(): number[] {
  const mine: number[] = [];
  for (const entry of readdirSync("/proc")) {
    const pid = Number(entry);
    if (!Number.isInteger(pid)) continue;
    const stat = statOf(pid);
    if (!stat?.name.startsWith("WebKitWebProces")) continue;
    for (let up = stat.parent, hops = 0; up > 1 && hops < 10; hops += 1) {
      if (up === process.pid) {
        mine.push(pid);
        break;
      }
      up = statOf(up)?.parent ?? 0;
    }
  }
  return mine;
}

/** Proportional set size of the web process(es), in MiB. */
function webProcessPss(): number {
  let kib = 0;
  for (const pid of ownWebProcesses()) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      kib += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return kib / 1024;
}

type Report = { figures: ChannelBenchFigure[]; error?: string };

export async function runChannelBench(tools: EngineTools): Promise<Report> {
  const { result } = await withEnginePage(
    tools,
    { page: PAGE, pagesDir: pageDir, minify: true },
    async (session) => {
      const memory: Record<string, number> = {};
      const deadline = Date.now() + 1_500_000;
      for (;;) {
        const state = await session.waitFor<{ report?: Report; checkpoint?: string }>(
          `const report = window.__channelBenchReport;
         const checkpoint = window.__channelBenchCheckpoint;
         if (report) return { report };
         if (checkpoint && window.__channelBenchResume !== checkpoint) return { checkpoint };
         return null;`,
          Math.max(1_000, deadline - Date.now()),
        );
        if (state.report) return withMemoryFigures(state.report, memory);
        const name = state.checkpoint!;
        memory[name] = webProcessPss();
        await session.execute(`window.__channelBenchResume = ${JSON.stringify(name)};`);
      }
    },
  );
  return result;
}

/** Adds the web process's memory sampled at the page's checkpoints to the page's own figures. */
function withMemoryFigures(report: Report, memory: Record<string, number>): Report {
  const figures = [...report.figures];
  const { "steady-before": before, "steady-after": after, left } = memory;
  if (before !== undefined && after !== undefined && left !== undefined) {
    figures.push(
      {
        name: "web process PSS before 60 s at 20 messages/s (2,000 loaded)",
        value: before,
        unit: "MiB",
      },
      {
        name: "web process PSS after 60 s at 20 messages/s (+1,200)",
        value: after,
        unit: "MiB",
      },
      {
        name: "web process PSS growth per message received",
        value: ((after - before) * 1024) / 1_200,
        unit: "KiB",
      },
      { name: "web process PSS after leaving the list", value: left, unit: "MiB" },
    );
  }
  return { ...report, figures };
}

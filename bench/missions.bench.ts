// @vitest-environment node
//
// Mission view benchmark, measured in WebKitGTK (the engine the desktop shell embeds) on the
// real mission view: its controller, narrative, flight panel and composer. Prints the time to
// apply and paint a backlog of 1,000 events, then the cost of each live event, from its arrival
// on the stream to the painted frame that shows it, at 50 events a second (p50/p99). Run from
// the repository root:
//
//   ui/node_modules/.bin/vitest bench --run --config ui/vite.config.ts bench/missions.bench.ts
import { loadavg } from "node:os";
import { fileURLToPath } from "node:url";
import { bench, describe } from "vitest";
import { locateEngineTools } from "../ui/channel/markup/engine/webkitEngine";
import { withEnginePage } from "../ui/channel/markup/engine/runEnginePage";
import type { MissionBenchReport } from "../ui/missions/bench/missionBenchPage";
import { benchBacklog, benchEvent } from "../ui/missions/bench/benchEvents";
import {
  MissionController,
  type MissionApi,
} from "../ui/missions/controller/MissionController";
import type { SignedStreamOptions } from "../ui/realtime/signedStream";

const tools = locateEngineTools();
if (typeof tools === "string") {
  console.log(`WebKitGTK figures skipped: ${tools}`);
} else {
  const { result } = await withEnginePage(
    tools,
    {
      page: "missionBench.html",
      pagesDir: fileURLToPath(
        new URL("../ui/missions/bench/", import.meta.url),
      ),
      minify: true,
    },
    (session) =>
      session.waitFor<MissionBenchReport>(
        "return window.__missionBenchReport ?? null;",
        900_000,
      ),
  );
  if (result.error) throw new Error(result.error);
  const load = loadavg()
    .map((v) => v.toFixed(1))
    .join(" ");
  console.log(`\nMission view in WebKitGTK (load average ${load}):`);
  for (const f of result.figures) {
    console.log(
      `  ${f.value.toFixed(f.unit ? 2 : 0).padStart(9)} ${f.unit.padEnd(3)} ${f.name}`,
    );
  }
  console.log("");
}

// Node side, for comparison across machines: the controller alone (merge, identity ledger,
// pending interactions, plan) for the same backlog and live events.
async function controllerRun(): Promise<void> {
  let stream: SignedStreamOptions | null = null;
  const api = {
    stream: () =>
      Promise.resolve({
        run_id: "run-1",
        status: "running",
        events: benchBacklog(1_000),
        ws_url: "ws://x",
        signed_stream_name: "s",
      }),
  } as unknown as MissionApi;
  const controller = new MissionController({
    api,
    openStream: (options) => {
      stream = options;
      return { disconnect: () => undefined };
    },
  });
  controller.open("m1");
  await Promise.resolve();
  await Promise.resolve();
  const live = stream as SignedStreamOptions | null;
  for (let i = 0; i < 50; i++) live?.onEvent(benchEvent(1_001 + i));
  controller.close();
}

describe("mission controller", () => {
  bench("1,000 backlog + 50 live events", controllerRun);
});

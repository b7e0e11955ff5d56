// @vitest-environment node
//
// Mission view data path: a snapshot of 1,000 backlog events merged by the controller, then 50
// live events (one second at 50 events/s), each followed by what the view derives on every
// change (narrative, technical list, tool counts). React rendering itself is not included.
// Run from the repository root:
//
//   ui/node_modules/.bin/vitest bench --run --config ui/vite.config.ts bench/missions.bench.ts
import { performance } from "node:perf_hooks";
import { bench, describe } from "vitest";
import type { MissionStreamSnapshot } from "../ui/api/types";
import type { SignedStreamOptions } from "../ui/realtime/signedStream";
import {
  MissionController,
  type MissionApi,
} from "../ui/missions/controller/MissionController";
import type { MissionEvent } from "../ui/missions/controller/missionEvents";
import { technicalEvents, toolCounts } from "../ui/missions/mission/flightData";
import { chooseNarrative } from "../ui/missions/mission/narrative";

const KINDS = [
  "thinking",
  "tool",
  "tool_result",
  "message",
  "todos",
  "log",
  "status",
];

function event(seq: number, run: string): MissionEvent {
  const type = KINDS[seq % KINDS.length];
  const base: MissionEvent = {
    type,
    seq,
    run_id: run,
    at: new Date(1_700_000_000_000 + seq * 1000).toISOString(),
  };
  if (type === "message")
    return {
      ...base,
      role: "assistant",
      message: `Étape ${seq} : **fait**.<reponse>Bonjour ${seq}</reponse>`,
    };
  if (type === "tool")
    return {
      ...base,
      title: "Recherche web",
      name: "web_search",
      input: `{"q":"n${seq}"}`,
      tool_use_id: `t${seq}`,
    };
  if (type === "tool_result")
    return {
      ...base,
      tool_use_id: `t${seq - 1}`,
      is_error: seq % 5 === 0,
      summary: "ok",
    };
  if (type === "todos")
    return {
      ...base,
      todos: [
        { content: "A", status: "completed" },
        { content: "B", status: "in_progress" },
      ],
    };
  if (type === "status") return { ...base, status: "running" };
  return { ...base, message: `note ${seq}` };
}

async function run(): Promise<{
  loadMs: number;
  liveMsPerEvent: number;
  held: number;
}> {
  const backlog = Array.from({ length: 1000 }, (_, i) => event(i + 1, "r1"));
  let stream: SignedStreamOptions | null = null;
  const snapshot: MissionStreamSnapshot = {
    run_id: "r1",
    status: "running",
    events: backlog,
    ws_url: "ws://x",
    signed_stream_name: "s",
  };
  const api = {
    stream: () => Promise.resolve(snapshot),
  } as unknown as MissionApi;
  const controller = new MissionController({
    api,
    openStream: (options) => {
      stream = options;
      return { disconnect: () => undefined };
    },
  });
  const derive = () => {
    const { events } = controller.getState();
    chooseNarrative(events, []);
    toolCounts(technicalEvents(events));
  };
  const t0 = performance.now();
  controller.open("m1");
  await Promise.resolve();
  await Promise.resolve();
  derive();
  const loadMs = performance.now() - t0;
  const t1 = performance.now();
  for (let i = 0; i < 50; i++) {
    stream!.onEvent(event(1001 + i, "r1"));
    derive();
  }
  const liveMsPerEvent = (performance.now() - t1) / 50;
  controller.close();
  return { loadMs, liveMsPerEvent, held: controller.getState().events.length };
}

describe("mission view data", async () => {
  const rounds = [];
  for (let i = 0; i < 3; i++) rounds.push(await run());
  const best = rounds.reduce((a, b) =>
    a.loadMs + a.liveMsPerEvent < b.loadMs + b.liveMsPerEvent ? a : b,
  );
  console.log(
    `[bench] mission: 1,000 backlog events merged and derived in ${best.loadMs.toFixed(1)} ms; ` +
      `each live event (50/s) ${best.liveMsPerEvent.toFixed(2)} ms, ${(best.liveMsPerEvent * 50).toFixed(1)} ms per second of stream; ${best.held} events held`,
  );
  bench("1,000 backlog + 50 live events", async () => {
    await run();
  });
});

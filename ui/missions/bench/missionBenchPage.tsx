// Page loaded by the mission benchmark in WebKitGTK: the real mission view (narrative, flight
// panel, composer) opens a mission whose backlog holds 1,000 events, then receives live events
// at 50 a second through its stream; every figure runs until the frame showing it is painted.
import { createRoot } from "react-dom/client";
import "../../styles.css";
import { ApiContext, type ApiContextValue } from "../../api/context";
import type { MissionStreamSnapshot } from "../../api/types";
import type { SignedStreamOptions } from "../../realtime/signedStream";
import { MissionView } from "../mission/MissionView";
import { MissionStreamContext } from "../mission/missionStream";
import { benchBacklog, benchEvent } from "./benchEvents";

export type MissionBenchFigure = { name: string; value: number; unit: string };
export type MissionBenchReport = { figures: MissionBenchFigure[]; error?: string };

declare global {
  interface Window {
    __missionBenchReport?: MissionBenchReport;
  }
}

const BACKLOG = 1_000;
const LIVE = 250; // five seconds of stream
const INTERVAL_MS = 20; // 50 events a second
const CHANNEL = "c0ffee00-0000-4000-8000-000000000002";

const afterPaint = () =>
  new Promise<number>((resolve) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve(performance.now());
      channel.port2.postMessage(null);
    }),
  );
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function quantile(samples: number[], q: number): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

async function run(): Promise<MissionBenchReport> {
  let stream: SignedStreamOptions | null = null;
  const snapshot: MissionStreamSnapshot = {
    run_id: "run-1",
    status: "running",
    events: benchBacklog(BACKLOG),
    ws_url: "ws://127.0.0.1:9/bench",
    signed_stream_name: "bench",
  };
  const api = {
    client: { get: async () => [], post: async () => ({}) },
    baseUrl: "",
    channels: {},
    missions: {
      stream: async () => snapshot,
      show: async () => ({ run_id: "run-1", synapse_status: "running" }),
      deliverables: async () => ({ files: [] }),
    },
  } as unknown as ApiContextValue;
  const openStream = (options: SignedStreamOptions) => {
    stream = options;
    queueMicrotask(() => options.onStateChange?.("connected"));
    return { disconnect: () => undefined };
  };
  const count = () =>
    Number(document.querySelector("[data-testid=mission-event-count]")?.textContent ?? 0);

  const t0 = performance.now();
  createRoot(document.getElementById("root") as HTMLElement).render(
    <ApiContext.Provider value={api}>
      <MissionStreamContext.Provider value={openStream}>
        <MissionView
          missionId="m-bench"
          agentName="Max"
          channelId={CHANNEL}
          currentUser={{ id: "u-1", displayName: "Camille Martin" }}
        />
      </MissionStreamContext.Provider>
    </ApiContext.Provider>,
  );
  while (count() < BACKLOG) {
    if (performance.now() - t0 > 60_000) throw new Error("the backlog never showed");
    await afterPaint();
  }
  const backlogMs = (await afterPaint()) - t0;
  const entries = document.querySelectorAll("[data-testid=narrative-entry]").length;
  await sleep(500);

  const live = stream as SignedStreamOptions | null;
  if (!live) throw new Error("the view opened no stream");
  // The floor: a frame painted with nothing new in it.
  const idle: number[] = [];
  for (let i = 0; i < 50; i++) {
    await afterPaint();
    const start = performance.now();
    idle.push((await afterPaint()) - start);
  }
  const samples: number[] = [];
  const scripts: number[] = [];
  let slot = performance.now();
  for (let i = 0; i < LIVE; i++) {
    await afterPaint();
    const start = performance.now();
    live.onEvent(benchEvent(BACKLOG + 1 + i));
    // React renders and commits an external store's change in a microtask queued by the
    // event: awaiting one more microtask measures the view's update in script alone.
    await Promise.resolve();
    scripts.push(performance.now() - start);
    samples.push((await afterPaint()) - start);
    slot += INTERVAL_MS;
    const wait = slot - performance.now();
    if (wait > 0) await sleep(wait);
  }
  if (count() !== BACKLOG + LIVE)
    throw new Error(`held ${count()} events, expected ${BACKLOG + LIVE}`);
  return {
    figures: [
      {
        name: `1,000 backlog events applied and painted (${entries} narrative rows)`,
        value: backlogMs,
        unit: "ms",
      },
      {
        name: `live event to painted frame at 50 events/s, p50 (${LIVE} events)`,
        value: quantile(samples, 0.5),
        unit: "ms",
      },
      {
        name: `live event to painted frame at 50 events/s, p99 (${LIVE} events)`,
        value: quantile(samples, 0.99),
        unit: "ms",
      },
      { name: "live event to painted frame, worst", value: Math.max(...samples), unit: "ms" },
      {
        name: "live event, view update in script (render + commit), p50",
        value: quantile(scripts, 0.5),
        unit: "ms",
      },
      {
        name: "live event, view update in script (render + commit), p99",
        value: quantile(scripts, 0.99),
        unit: "ms",
      },
      { name: "frame with nothing new (the floor), p50", value: quantile(idle, 0.5), unit: "ms" },
      {
        name: "DOM elements with 1,500 events held",
        value: document.getElementsByTagName("*").length,
        unit: "",
      },
    ],
  };
}

run().then(
  (report) => (window.__missionBenchReport = report),
  (error: unknown) => (window.__missionBenchReport = { figures: [], error: String(error) }),
);

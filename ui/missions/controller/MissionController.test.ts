import { describe, expect, it, vi } from "vitest";
import { ApiError } from "../../api/client";
import type {
  InteractionAnswer,
  MissionState,
  MissionStreamSnapshot,
  WakeAnswer,
} from "../../api/types";
import type { CableState } from "../../realtime/CableConnection";
import type { SignedStreamOptions } from "../../realtime/signedStream";
import { ManualClock } from "../../realtime/testing/manualClock";
import { confirmAnswer, MissionController, TEXTS, type MissionApi } from "./MissionController";
import type { MissionEvent } from "./missionEvents";

/** A mission server in memory: snapshots, records and answers a test sets up. */
function fixture() {
  const clock = new ManualClock();
  const streams: { options: SignedStreamOptions; closed: boolean }[] = [];
  let snapshot: MissionStreamSnapshot = {};
  const records: MissionState[] = [];
  const api = {
    show: vi.fn(() => Promise.resolve(records.length > 1 ? records.shift()! : (records[0] ?? {}))),
    stream: vi.fn(() => Promise.resolve(structuredClone(snapshot))),
    sendInput: vi.fn(() => Promise.resolve()),
    respondInteraction: vi.fn<(...a: unknown[]) => Promise<InteractionAnswer>>(),
    cancel: vi.fn(() => Promise.resolve()),
    wake: vi.fn<(...a: unknown[]) => Promise<WakeAnswer>>(),
  };
  const controller = new MissionController({
    api: api as unknown as MissionApi,
    clock,
    openStream: (options) => {
      const entry = { options, closed: false };
      streams.push(entry);
      return { disconnect: () => void (entry.closed = true) };
    },
  });
  const live = () => streams.filter((s) => !s.closed);
  const state = () => controller.getState();
  const emit = (event: MissionEvent) => live().at(-1)!.options.onEvent(event);
  const report = (s: CableState) => live().at(-1)!.options.onStateChange?.(s);
  const settle = async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  };
  const setSnapshot = (s: MissionStreamSnapshot) => (snapshot = s);
  return {
    clock,
    api,
    controller,
    streams,
    live,
    state,
    emit,
    report,
    settle,
    setSnapshot,
    records,
  };
}

const ask = (id: string, run: string, seq: number): MissionEvent => ({
  type: "interaction",
  seq,
  run_id: run,
  interaction: { id, kind: "confirm", prompt: "Inclure ?" },
});
const streamOf = (
  run: string,
  events: MissionEvent[],
  status = "running",
): MissionStreamSnapshot => ({
  run_id: run,
  status,
  events,
  ws_url: "ws://127.0.0.1:1/mission-cable",
  signed_stream_name: `signed-${run}`,
});

describe("mission controller", () => {
  it("loads the snapshot, follows the stream, and keeps an event from both only once", async () => {
    const f = fixture();
    f.setSnapshot(
      streamOf("r1", [
        { type: "status", status: "running", seq: 1, run_id: "r1" },
        { type: "message", message: "a", seq: 2, run_id: "r1" },
      ]),
    );
    f.controller.open("m1");
    expect(f.state().loading).toBe(true);
    await f.settle();
    expect(f.state()).toMatchObject({
      loading: false,
      runId: "r1",
      status: "running",
      connection: "idle",
    });
    f.report("connected");
    expect(f.state().connection).toBe("connected");
    f.emit({ type: "message", message: "a", seq: 2, run_id: "r1" });
    f.emit({ type: "status", status: "needs_input", seq: 3 });
    f.emit(ask("i1", "r1", 4));
    expect(f.state().events.map((e) => e.seq)).toEqual([1, 2, 3, 4]);
    expect(f.state().status).toBe("needs_input");
    expect(f.state().pendingInteractions.map((i) => i.id)).toEqual(["i1"]);
    // The stream dropped and came back: a reload of the same mission adds only what is new.
    f.setSnapshot(
      streamOf(
        "r1",
        [
          ...(f.state().events as MissionEvent[]),
          { type: "log", message: "x", seq: 5, run_id: "r1" },
        ],
        "needs_input",
      ),
    );
    f.controller.refresh();
    await f.settle();
    expect(f.state().events.map((e) => e.seq)).toEqual([1, 2, 3, 4, 5]);
    expect(f.streams.filter((s) => s.closed)).toHaveLength(1);
  });

  it("answers a resumed interaction by moving to the new run, idle once its stream connects", async () => {
    const f = fixture();
    f.setSnapshot(streamOf("r1", [ask("i1", "r1", 1)], "needs_input"));
    f.controller.open("m1");
    await f.settle();
    f.api.respondInteraction.mockResolvedValue({ run_id: "r2", status: "queued", resumed: true });
    f.setSnapshot(
      streamOf(
        "r2",
        [
          ask("i1", "r1", 1),
          { type: "interaction_resolved", id: "i1", seq: 2, run_id: "r1" },
          { type: "status", status: "queued", seq: 3, run_id: "r2" },
        ],
        "queued",
      ),
    );
    await f.controller.respondInteraction("i1", confirmAnswer(true));
    expect(f.api.respondInteraction).toHaveBeenCalledWith("m1", "i1", {
      selected: ["yes"],
      text: "oui",
    });
    expect(f.state()).toMatchObject({
      runId: "r2",
      continuationPhase: "reconnecting",
      connection: "connecting",
    });
    await f.settle();
    expect(f.live()[0].options.signedStreamName).toBe("signed-r2");
    f.report("connected");
    expect(f.state()).toMatchObject({ continuationPhase: "idle", pendingInteractions: [] });
    f.clock.advance(300);
    await f.settle();
    // The 90 s connection limit is cleared once connected; only the catch-up ran.
    expect(f.clock.pendingTimers()).toBe(0);
  });

  it("hides a closed interaction, reloads and tells the caller (HTTP 409)", async () => {
    const f = fixture();
    f.setSnapshot(streamOf("r1", [ask("i1", "r1", 1)], "needs_input"));
    f.controller.open("m1");
    await f.settle();
    f.api.respondInteraction.mockRejectedValue(new ApiError(409, "closed"));
    await expect(f.controller.respondInteraction("i1", confirmAnswer(false))).rejects.toThrow(
      TEXTS.interactionClosed,
    );
    expect(f.state()).toMatchObject({
      interactionError: TEXTS.interactionClosed,
      continuationPhase: "idle",
      pendingInteractions: [],
    });
    expect(f.api.stream).toHaveBeenCalledTimes(2);
  });

  it("wakes without text and switches at once; with woken false and a settled status it polls", async () => {
    const f = fixture();
    f.setSnapshot(streamOf("r1", [{ type: "status", status: "done", seq: 1 }], "done"));
    f.controller.open("m1");
    await f.settle();
    f.api.wake.mockResolvedValueOnce({ woken: true, run_id: "r2", status: "queued" });
    f.setSnapshot(streamOf("r2", [], "done"));
    expect(await f.controller.wake()).toBe(true);
    expect(f.api.show).not.toHaveBeenCalled();
    expect(f.state().runId).toBe("r2");

    f.api.wake.mockResolvedValueOnce({ woken: false, run_id: "r2", status: "done" });
    f.records.push(
      { run_id: "r2", synapse_status: "done" },
      { run_id: "r3", synapse_status: "queued" },
    );
    const woken = f.controller.wake();
    await f.settle();
    expect(f.api.show).toHaveBeenCalledTimes(1);
    f.setSnapshot(streamOf("r3", [], "queued"));
    f.clock.advance(750);
    expect(await woken).toBe(false);
    expect(f.api.show).toHaveBeenCalledTimes(2);
    expect(f.state()).toMatchObject({ runId: "r3", continuationPhase: "reconnecting" });
  });

  it("fails the continuation when the new run's stream does not connect within 90 s, and retries", async () => {
    const f = fixture();
    f.setSnapshot(streamOf("r1", [], "done"));
    f.controller.open("m1");
    await f.settle();
    f.api.wake.mockResolvedValue({ woken: true, run_id: "r2", status: "queued" });
    f.setSnapshot(streamOf("r2", [], "queued"));
    await f.controller.wake();
    await f.settle();
    f.clock.advance(90_000);
    expect(f.state()).toMatchObject({
      continuationPhase: "reconnect_failed",
      continuationError: TEXTS.connectTooSlow,
    });
    f.controller.retryContinuationConnection();
    await f.settle();
    expect(f.state().continuationPhase).toBe("reconnecting");
    f.report("connected");
    expect(f.state().continuationPhase).toBe("idle");
  });

  it("fails at once when the new run's snapshot has no live stream", async () => {
    const f = fixture();
    f.setSnapshot(streamOf("r1", [], "done"));
    f.controller.open("m1");
    await f.settle();
    f.api.wake.mockResolvedValue({ woken: true, run_id: "r2", status: "queued" });
    f.setSnapshot({ run_id: "r2", status: "queued", events: [] });
    await f.controller.wake();
    await f.settle();
    expect(f.state()).toMatchObject({
      continuationPhase: "reconnect_failed",
      continuationError: TEXTS.noLiveStream,
    });
  });

  it("drops a late wake result after another mission was opened", async () => {
    const f = fixture();
    f.setSnapshot(streamOf("r1", [], "done"));
    f.controller.open("m1");
    await f.settle();
    let answer: (a: WakeAnswer) => void = () => undefined;
    f.api.wake.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const woken = f.controller.wake();
    f.setSnapshot(streamOf("other-run", [], "running"));
    f.controller.open("m2");
    await f.settle();
    answer({ woken: true, run_id: "r2", status: "queued" });
    expect(await woken).toBe(true);
    expect(f.state()).toMatchObject({
      runId: "other-run",
      continuationPhase: "idle",
      wakeError: null,
    });
  });

  it("after cancel has no run: no pending interaction, later live events go to an unidentified run", async () => {
    const f = fixture();
    f.setSnapshot(streamOf("r1", [ask("i1", "r1", 1)], "needs_input"));
    f.controller.open("m1");
    await f.settle();
    await f.controller.cancel();
    expect(f.state()).toMatchObject({ runId: null, status: "cancelled", pendingInteractions: [] });
    f.emit({ type: "log", message: "stop" });
    expect(f.state().events.at(-1)?.run_id).toBe("unidentified-run");
    expect(f.live()).toHaveLength(1);
  });

  it("fetches what was published while the stream was reconnecting, without doubling", async () => {
    const f = fixture();
    const first = [{ type: "status", status: "running", seq: 1, run_id: "r1" }];
    f.setSnapshot(streamOf("r1", first));
    f.controller.open("m1");
    await f.settle();
    f.report("connected");
    f.emit({ type: "log", message: "a", seq: 2, run_id: "r1" });
    f.report("reconnecting");
    // Published while disconnected: seq 3 and 4; seq 5 arrives live after the reconnection.
    f.setSnapshot(
      streamOf("r1", [
        ...first,
        ...[2, 3, 4, 5].map((seq) => ({ type: "log", message: String(seq), seq, run_id: "r1" })),
      ]),
    );
    f.report("connected");
    f.emit({ type: "log", message: "5", seq: 5, run_id: "r1" });
    f.clock.advance(300);
    await f.settle();
    expect(f.state().events.map((e) => e.seq)).toEqual([1, 2, 3, 4, 5]);
    expect(f.live()).toHaveLength(1);
  });

  it("merges what a new run published before its stream's subscription took hold", async () => {
    const f = fixture();
    f.setSnapshot(
      streamOf("r1", [{ type: "status", status: "queued", seq: 1, run_id: "r1" }], "queued"),
    );
    f.controller.open("m1");
    await f.settle();
    f.setSnapshot(
      streamOf(
        "r1",
        [1, 2, 3].map((seq) => ({
          type: "status",
          status: ["queued", "running", "needs_input"][seq - 1],
          seq,
          run_id: "r1",
        })),
      ),
    );
    f.report("connected");
    f.clock.advance(300);
    await f.settle();
    expect(f.state()).toMatchObject({ status: "needs_input" });
    expect(f.state().events).toHaveLength(3);
  });

  it("ignores a closed stream's late reports and events", async () => {
    const f = fixture();
    f.setSnapshot(streamOf("r1", [], "running"));
    f.controller.open("m1");
    await f.settle();
    const old = f.streams[0].options;
    f.controller.close();
    old.onEvent({ type: "message", message: "late", seq: 9 });
    old.onStateChange?.("reconnecting");
    expect(f.state().events).toHaveLength(0);
    expect(f.state().connection).toBe("idle");
    expect(f.streams[0].closed).toBe(true);
  });
});

import { describe, expect, it } from "vitest";
import {
  acceptLiveEvent,
  canonicalKey,
  createLedger,
  failureReason,
  isSuperseded,
  mergeBacklog,
  pendingInteractions,
  type MissionEvent,
} from "./missionEvents";

const now = () => "2026-01-01T00:00:00.000Z";
const msg = (text: string, extra: Partial<MissionEvent> = {}): MissionEvent => ({
  type: "message",
  message: text,
  ...extra,
});

describe("canonical key", () => {
  it("ignores run_id, at and key order at every depth", () => {
    const a: MissionEvent = {
      type: "tool",
      input: { b: 1, a: [{ y: 1, x: 2 }] },
      run_id: "r1",
      at: "t1",
    };
    const b: MissionEvent = { input: { a: [{ x: 2, y: 1 }], b: 1 }, type: "tool", at: "t2" };
    expect(canonicalKey(a)).toBe(canonicalKey(b));
    expect(canonicalKey(a)).not.toBe(canonicalKey({ ...b, input: { a: [{ x: 2, y: 2 }], b: 1 } }));
  });
});

describe("merging backlog and live events", () => {
  it("holds the same sequenced event once whether it comes from the backlog or the stream", () => {
    const ledger = createLedger();
    const backlog = [msg("a", { seq: 1, run_id: "r1" }), msg("b", { seq: 2, run_id: "r1" })];
    let events = mergeBacklog(ledger, [], backlog, "r1");
    expect(acceptLiveEvent(ledger, msg("b", { seq: 2, run_id: "r1" }), "r1", now)).toBeNull();
    const live = acceptLiveEvent(ledger, msg("c", { seq: 3 }), "r1", now);
    expect(live).toMatchObject({ seq: 3, run_id: "r1", at: now() });
    events = [...events, live!];
    // A reload after a reconnection brings the live event in the backlog: nothing is added.
    const again = mergeBacklog(
      ledger,
      events,
      [...backlog, msg("c", { seq: 3, run_id: "r1" })],
      "r1",
    );
    expect(again).toBe(events);
    expect(again.map((e) => e.seq)).toEqual([1, 2, 3]);
  });

  it("counts unsequenced duplicates by occurrence, across backlog and stream", () => {
    const ledger = createLedger();
    const backlog = [msg("oui"), msg("oui", { at: "other", run_id: "r9" }), msg("non")];
    const events = mergeBacklog(ledger, [], backlog, "r1");
    expect(events).toHaveLength(3);
    // Loading the same backlog again yields the same identities.
    expect(mergeBacklog(ledger, events, backlog, "r1")).toBe(events);
    // A live "non" identical to one counted once is its second occurrence and is kept;
    // a live "oui" is its third.
    expect(acceptLiveEvent(ledger, msg("non"), "r1", now)).not.toBeNull();
    expect(acceptLiveEvent(ledger, msg("oui"), "r1", now)).not.toBeNull();
    // The next backlog holds the two live events: its occurrence numbers match, nothing doubles.
    const next = mergeBacklog(ledger, events, [...backlog, msg("non"), msg("oui")], "r1");
    expect(next).toBe(events);
  });

  it("attributes events to the right run across a restart", () => {
    const ledger = createLedger();
    const backlog: MissionEvent[] = [
      { type: "status", status: "queued", seq: 1 },
      msg("premier run", { seq: 2 }),
      { type: "status", status: "done", seq: 3 },
      { type: "status", status: "queued", seq: 4 },
      { type: "status", status: "claimed", seq: 5 },
      msg("second run", { seq: 6 }),
    ];
    const events = mergeBacklog(ledger, [], backlog, "r2");
    expect(events.map((e) => e.run_id)).toEqual([
      "historical-before:r2",
      "historical-before:r2",
      "historical-before:r2",
      "historical-before:r2",
      "r2",
      "r2",
    ]);
    // With run ids present, the backlog's own attribution wins and the run starts at its first event.
    const tagged = mergeBacklog(
      createLedger(),
      [],
      [
        msg("x", { seq: 1, run_id: "r1" }),
        msg("y", { seq: 2 }),
        msg("z", { seq: 3, run_id: "r2" }),
        msg("w", { seq: 4 }),
      ],
      "r2",
    );
    expect(tagged.map((e) => e.run_id)).toEqual(["r1", "historical-before:r2", "r2", "r2"]);
  });

  it("attributes a live event with no run to the current run, else to an unidentified run", () => {
    const ledger = createLedger();
    expect(acceptLiveEvent(ledger, msg("a", { seq: 1 }), null, now)?.run_id).toBe(
      "unidentified-run",
    );
    expect(acceptLiveEvent(ledger, msg("b", { seq: 2 }), "r3", now)?.run_id).toBe("r3");
    expect(acceptLiveEvent(ledger, msg("c", { seq: 3, run_id: "r1" }), "r3", now)?.run_id).toBe(
      "r1",
    );
  });
});

describe("pending interactions", () => {
  const ask = (id: string, run: string, status?: string): MissionEvent => ({
    type: "interaction",
    run_id: run,
    interaction: { id, kind: "confirm", prompt: id, ...(status ? { status } : {}) },
  });

  it("shows an older run's only while the current run has none", () => {
    const events = [ask("old", "r1")];
    expect(pendingInteractions(events, "r2", new Set()).map((i) => i.id)).toEqual(["old"]);
    const later = [...events, ask("new", "r2")];
    expect(pendingInteractions(later, "r2", new Set()).map((i) => i.id)).toEqual(["new"]);
    expect(pendingInteractions(later, null, new Set())).toEqual([]);
  });

  it("drops resolved, dismissed and no longer pending ones; the latest event of an id wins", () => {
    const events: MissionEvent[] = [
      ask("a", "r1"),
      ask("b", "r1"),
      ask("c", "r1"),
      ask("a", "r1", "answered"),
      { type: "interaction_resolved", id: "b" },
    ];
    expect(pendingInteractions(events, "r1", new Set())).toMatchObject([{ id: "c" }]);
    expect(pendingInteractions(events, "r1", new Set(["c"]))).toEqual([]);
  });

  it("tells an interaction superseded once something is said after it", () => {
    const events = [ask("a", "r1"), { type: "tool" }];
    expect(isSuperseded(events, "a")).toBe(false);
    expect(isSuperseded([...events, msg("suite")], "a")).toBe(true);
  });
});

describe("failure reason", () => {
  const failed = (run: string, extra: Partial<MissionEvent> = {}): MissionEvent => ({
    type: "status",
    status: "failed",
    run_id: run,
    ...extra,
  });
  const errorLine = (run: string, message: string): MissionEvent => ({
    type: "log",
    level: "error",
    message,
    run_id: run,
  });
  it.each<[string, MissionEvent[], string | null]>([
    [
      "not failed",
      [errorLine("r1", "boom"), { type: "status", status: "done", run_id: "r1" }],
      null,
    ],
    [
      "the error on the status wins",
      [errorLine("r1", "boom"), failed("r1", { error: "Quota" })],
      "Quota",
    ],
    [
      "the failed run's last error line",
      [errorLine("r1", "a"), errorLine("r1", "b"), failed("r1")],
      "b",
    ],
    ["an older run's error is not this failure's", [errorLine("r1", "old"), failed("r2")], null],
    [
      "info lines are not errors",
      [{ type: "log", level: "info", message: "x", run_id: "r1" }, failed("r1")],
      null,
    ],
    [
      "the last failure counts",
      [errorLine("r1", "first"), failed("r1"), errorLine("r2", "second"), failed("r2")],
      "second",
    ],
  ])("%s", (_name, events, expected) => {
    expect(failureReason(events)).toBe(expected);
  });
});

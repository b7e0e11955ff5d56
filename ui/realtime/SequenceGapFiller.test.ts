import { describe, expect, it, vi } from "vitest";
import type { EventPage } from "../api/types";
import type { ChannelEvent } from "./channelEvents";
import { SequenceGapFiller } from "./SequenceGapFiller";

interface PendingRequest {
  since: number;
  answer(page: Partial<EventPage>): Promise<void>;
  fail(): Promise<void>;
}

/** An events resource whose answers the test gives by hand, one request at a time. */
function controlledEvents() {
  const pending: PendingRequest[] = [];
  const asked: number[] = [];
  const fetchEvents = (_channelId: string, since: number) =>
    new Promise<EventPage>((resolve, reject) => {
      asked.push(since);
      const settle = async (action: () => void) => {
        pending.splice(pending.indexOf(request), 1);
        action();
        await flush();
      };
      const request: PendingRequest = {
        since,
        answer: (page) =>
          settle(() => resolve({ events: [], hasMore: false, resetRequired: false, ...page })),
        fail: () => settle(() => reject(new Error("503"))),
      };
      pending.push(request);
    });
  const next = () => {
    const request = pending[0];
    if (!request) throw new Error("no request is waiting");
    return request;
  };
  return { fetchEvents, asked, pending, next };
}

const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
const live = (seq: number): ChannelEvent => ({ type: "new_message", seq });
const range = (from: number, to: number) =>
  Array.from({ length: to - from + 1 }, (_, index) => live(from + index));

function setup(
  startingSequence: number | null = 40,
  onReset: () => void | Promise<number | null | undefined> = vi.fn(),
) {
  const events = controlledEvents();
  const dispatched: Array<number | string> = [];
  let start = startingSequence;
  const filler = new SequenceGapFiller({
    channelId: "c1",
    dispatch: (event) => dispatched.push(event.seq ?? event.type),
    fetchEvents: events.fetchEvents,
    startingSequence: () => start,
    onReset,
  });
  return {
    filler,
    events,
    dispatched,
    onReset,
    setStart: (value: number | null) => (start = value),
  };
}

describe("SequenceGapFiller", () => {
  it("dispatches 41 after snapshot 40 without a fetch, then on 44 fetches from 41 and dispatches 42 to 44 again", async () => {
    const { filler, events, dispatched } = setup(40);
    filler.onEvent(live(41));
    expect(events.asked).toEqual([]);
    filler.onEvent(live(44));
    expect(dispatched).toEqual([41, 44]);
    expect(events.asked).toEqual([41]);
    await events.next().answer({ events: range(42, 44) });
    expect(dispatched).toEqual([41, 44, 42, 43, 44]);
    expect(events.pending).toEqual([]);
  });

  it("never fetches on the first event before a snapshot, then measures gaps from what it has seen", () => {
    const { filler, events, dispatched } = setup(null);
    filler.onEvent(live(7));
    filler.onEvent({ type: "typing" });
    expect(events.asked).toEqual([]);
    filler.onEvent(live(9));
    expect(events.asked).toEqual([7]);
    expect(dispatched).toEqual([7, "typing", 9]);
  });

  it("stops a catch-up after 10 pages and resumes from where it stopped on the next live event", async () => {
    const { filler, events } = setup(1);
    filler.onEvent(live(40));
    for (let page = 0; page < 10; page += 1) {
      const since = events.next().since;
      await events.next().answer({ events: range(since + 1, since + 2), hasMore: true });
    }
    expect(events.asked).toEqual([1, 3, 5, 7, 9, 11, 13, 15, 17, 19]);
    expect(events.pending).toEqual([]);

    filler.onEvent(live(41));
    expect(events.asked.at(-1)).toBe(21);
  });

  it("stops paging when a page brings nothing past its cursor, even if it claims more", async () => {
    const { filler, events } = setup(10);
    filler.onEvent(live(15));
    await events.next().answer({ events: [live(9), { type: "typing" }], hasMore: true });
    expect(events.pending).toEqual([]);
  });

  it("merges starts asked for during a fetch into one queued start, the smallest", async () => {
    const { filler, events, setStart } = setup(10);
    filler.onEvent(live(20)); // fetch from 10
    setStart(0);
    // Each live event below leaves a gap after the last one seen.
    filler.onEvent(live(25)); // queued 20
    filler.onEvent(live(30)); // queued stays 20
    expect(events.asked).toEqual([10]);
    await events.next().answer({ events: range(11, 20) });
    expect(events.asked).toEqual([10, 20]);
  });

  it("retries a failed request from the same start when the next live event arrives, not before", async () => {
    const { filler, events, dispatched } = setup(10);
    filler.onEvent(live(14));
    await events.next().fail();
    await flush();
    expect(events.asked).toEqual([10]);

    filler.onEvent({ type: "typing" });
    expect(events.asked).toEqual([10, 10]);
    await events.next().answer({ events: range(11, 14) });
    expect(dispatched).toEqual([14, "typing", 11, 12, 13, 14]);
  });

  it("abandons the catch-up on a reset, asks for a reload and measures again from the new snapshot", async () => {
    const { filler, events, onReset, setStart } = setup(10);
    filler.onEvent(live(20));
    filler.onEvent(live(30)); // queued
    await events.next().answer({ resetRequired: true });
    expect(onReset).toHaveBeenCalledOnce();
    expect(events.asked).toEqual([10]);

    setStart(500); // the reloaded page's snapshot
    filler.onEvent(live(501));
    expect(events.asked).toEqual([10]);
    filler.onEvent(live(503));
    expect(events.asked).toEqual([10, 501]);
  });

  it("drops answers that arrive after it was cancelled, and ignores later events", async () => {
    const { filler, events, dispatched } = setup(10);
    filler.onEvent(live(12));
    filler.cancel();
    await events.next().answer({ events: [live(11), live(12)] });
    filler.onEvent(live(30));
    expect(dispatched).toEqual([12]);
    expect(events.asked).toEqual([10]);
  });

  // Regression: every seeded channel starts at 0, which was taken as "unknown", so events missed
  // before the first live one were never fetched.
  it("takes a snapshot sequence of 0 as real: the first live event 3 fetches 1 and 2", async () => {
    const { filler, events, dispatched } = setup(0);
    filler.onEvent(live(3));
    expect(events.asked).toEqual([0]);
    await events.next().answer({ events: range(1, 3) });
    expect(dispatched).toEqual([3, 1, 2, 3]);
  });

  // Regression: after a reset the old snapshot's number stayed the base, so every later live
  // event fetched, reset and reloaded again.
  it("resets once: later live events continue from the reloaded state's sequence", async () => {
    let answerReload = (_seq: number) => undefined as void;
    const onReset = vi.fn(
      () => new Promise<number>((resolve) => (answerReload = (seq) => resolve(seq))),
    );
    const { filler, events } = setup(10, onReset);
    filler.onEvent(live(600));
    await events.next().answer({ resetRequired: true });
    expect(onReset).toHaveBeenCalledOnce();
    // Live events while the reload runs: nothing is known, nothing is fetched.
    filler.onEvent(live(601));
    answerReload(600);
    await flush();
    for (const seq of [602, 603, 604]) filler.onEvent(live(seq));
    expect(events.asked).toEqual([10]);
    expect(onReset).toHaveBeenCalledOnce();
    // A real gap after the reset is still filled, from the new base.
    filler.onEvent(live(607));
    expect(events.asked).toEqual([10, 604]);
  });

  it("measures from the reload's sequence when no live event came during the reload", async () => {
    const { filler, events } = setup(10, () => Promise.resolve(700));
    filler.onEvent(live(650));
    await events.next().answer({ resetRequired: true });
    await flush();
    filler.onEvent(live(702));
    expect(events.asked).toEqual([10, 700]);
  });

  // Regression: an event the store could not apply failed the whole catch-up, which was then
  // taken for a failed request and fetched again on every live event.
  it("keeps a catch-up going past an event that fails to dispatch, and does not fetch it again", async () => {
    const events = controlledEvents();
    const dispatched: number[] = [];
    const onDispatchFailure = vi.fn();
    const filler = new SequenceGapFiller({
      channelId: "c1",
      dispatch: (event) => {
        if (event.seq === 12) throw new Error("bad record");
        dispatched.push(event.seq ?? 0);
      },
      fetchEvents: events.fetchEvents,
      startingSequence: () => 10,
      onReset: vi.fn(),
      onDispatchFailure,
    });
    filler.onEvent(live(14));
    await events.next().answer({ events: range(11, 14) });
    expect(dispatched).toEqual([14, 11, 13, 14]);
    expect(onDispatchFailure).toHaveBeenCalledOnce();
    filler.onEvent(live(15));
    expect(events.asked).toEqual([10]);
  });

  it("catches up on demand from what it knows, and not at all before anything is known", async () => {
    const unknown = setup(null);
    unknown.filler.catchUp();
    expect(unknown.events.asked).toEqual([]);

    const { filler, events, dispatched } = setup(0);
    filler.catchUp();
    expect(events.asked).toEqual([0]);
    await events.next().answer({ events: range(1, 2) });
    expect(dispatched).toEqual([1, 2]);
    filler.onEvent(live(3));
    expect(events.asked).toEqual([0]);
  });
});

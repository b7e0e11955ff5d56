import { afterEach, describe, expect, it, vi } from "vitest";
import {
  FrameBatch,
  leadingFrame,
  sharedFrame,
  spacedFrame,
  type FrameScheduler,
} from "./frameBatch";

/** A scheduler whose frames the test runs by hand. */
function manualFrames() {
  const frames: (() => void)[] = [];
  const schedule: FrameScheduler = (callback) => {
    frames.push(callback);
    return () => {
      const index = frames.indexOf(callback);
      if (index >= 0) frames.splice(index, 1);
    };
  };
  return { frames, schedule };
}

describe("sharedFrame", () => {
  it("flushes every batch with something gathered in one frame, each in its order", () => {
    const { frames, schedule } = manualFrames();
    const shared = sharedFrame(schedule);
    const applied: string[] = [];
    const channel = new FrameBatch<string>((items) => applied.push(`channel ${items}`), shared);
    const user = new FrameBatch<string>((items) => applied.push(`user ${items}`), shared);
    channel.push("m1");
    user.push("u1");
    channel.push("m2");
    expect(frames).toHaveLength(1);
    frames.shift()!();
    expect(applied).toEqual(["channel m1,m2", "user u1"]);
    // The next arrival asks for a new frame.
    user.push("u2");
    expect(frames).toHaveLength(1);
  });

  it("gives the frame up once no batch waits for it, and keeps it while one does", () => {
    const { frames, schedule } = manualFrames();
    const shared = sharedFrame(schedule);
    const apply = vi.fn();
    const a = new FrameBatch<number>(apply, shared);
    const b = new FrameBatch<number>(apply, shared);
    a.push(1);
    b.push(2);
    a.discard();
    expect(frames).toHaveLength(1);
    b.flush();
    expect(frames).toHaveLength(0);
    expect(apply).toHaveBeenCalledExactlyOnceWith([2]);
  });

  it("runs the other batches when one fails, then reports the failure", () => {
    const { frames, schedule } = manualFrames();
    const shared = sharedFrame(schedule);
    const applied: number[][] = [];
    const failing = new FrameBatch<number>(() => {
      throw new Error("broken");
    }, shared);
    const sound = new FrameBatch<number>((items) => applied.push([...items]), shared);
    failing.push(1);
    sound.push(2);
    expect(() => frames.shift()!()).toThrow("broken");
    expect(applied).toEqual([[2]]);
  });
});

describe("leadingFrame", () => {
  function leading() {
    const { frames, schedule } = manualFrames();
    const soon: (() => void)[] = [];
    const shared = sharedFrame(leadingFrame(schedule, (callback) => soon.push(callback)));
    const applied: string[] = [];
    const channel = new FrameBatch<string>((items) => applied.push(`channel ${items}`), shared);
    const user = new FrameBatch<string>((items) => applied.push(`user ${items}`), shared);
    const drawFrame = () => frames.splice(0).forEach((run) => run());
    return { frames, soon, applied, channel, user, drawFrame };
  }

  it("applies the first arrival after a frame at once and the rest of that frame with the next one", () => {
    const { soon, applied, channel, user, drawFrame } = leading();
    channel.push("m1");
    expect(soon).toHaveLength(1);
    soon.shift()!();
    expect(applied).toEqual(["channel m1"]);

    // Its counters and the next messages of the same frame wait for the frame.
    user.push("u1");
    channel.push("m2");
    channel.push("m3");
    expect(soon).toHaveLength(0);
    expect(applied).toEqual(["channel m1"]);
    drawFrame();
    expect(applied).toEqual(["channel m1", "user u1", "channel m2,m3"]);

    // A frame was drawn since: the next arrival is applied at once again.
    channel.push("m4");
    expect(soon).toHaveLength(1);
    soon.shift()!();
    expect(applied.at(-1)).toBe("channel m4");
  });

  it("drops an immediate flush that was cancelled before it ran", () => {
    const { soon, applied, channel, drawFrame } = leading();
    channel.push("m1");
    channel.discard();
    soon.splice(0).forEach((run) => run());
    drawFrame();
    expect(applied).toEqual([]);
    channel.push("m2");
    soon.splice(0).forEach((run) => run());
    expect(applied).toEqual(["channel m2"]);
  });

  it("leaves nothing scheduled once the marking frame has run", () => {
    const { frames, soon, channel, drawFrame } = leading();
    channel.push("m1");
    soon.shift()!();
    expect(frames).toHaveLength(1);
    drawFrame();
    expect(frames).toHaveLength(0);
  });
});

describe("spacedFrame", () => {
  function spaced(gapMs = 50) {
    vi.useFakeTimers();
    const { frames, schedule } = manualFrames();
    const applied: string[] = [];
    const channel = new FrameBatch<string>(
      (items) => applied.push(items.join(",")),
      spacedFrame(schedule, gapMs, { now: () => Date.now() }),
    );
    const drawFrame = () => frames.splice(0).forEach((run) => run());
    /** An arrival after `afterMs`, flushed by the frame when it is asked for at once. */
    const arrive = (afterMs: number, item: string) => {
      vi.advanceTimersByTime(afterMs);
      channel.push(item);
      const atOnce = frames.length > 0;
      drawFrame();
      return atOnce;
    };
    return { frames, applied, channel, drawFrame, arrive };
  }

  afterEach(() => {
    vi.useRealTimers();
  });

  it("spaces the flushes of a sustained burst by the gap, gathering what comes meanwhile", () => {
    const { frames, applied, channel, drawFrame, arrive } = spaced();
    // Two close flushes are not a burst yet: each goes to the frame at once.
    expect(arrive(0, "m1")).toBe(true);
    expect(arrive(10, "m2")).toBe(true);

    // The third within the window waits until 50 ms after the last flush.
    vi.advanceTimersByTime(20);
    channel.push("m3");
    expect(frames).toHaveLength(0);
    vi.advanceTimersByTime(20);
    channel.push("m4");
    vi.advanceTimersByTime(9);
    expect(frames).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(frames).toHaveLength(1);
    drawFrame();
    expect(applied).toEqual(["m1", "m2", "m3,m4"]);

    // Still a burst: the next one waits for its gap too.
    expect(arrive(20, "m5")).toBe(false);
    vi.advanceTimersByTime(30);
    drawFrame();
    expect(applied).toEqual(["m1", "m2", "m3,m4", "m5"]);
  });

  it("applies a lone arrival at once after a few close flushes and a pause", () => {
    const { applied, drawFrame, arrive } = spaced();
    // A message, then its read marker and counters: the third is spaced.
    expect(arrive(0, "message")).toBe(true);
    expect(arrive(5, "read")).toBe(true);
    expect(arrive(5, "counters")).toBe(false);
    vi.advanceTimersByTime(50);
    drawFrame();
    expect(applied).toEqual(["message", "read", "counters"]);
    // The next message a third of a second later is not held back by them.
    expect(arrive(280, "next message")).toBe(true);
    expect(arrive(5, "its read marker")).toBe(true);
  });

  it("cancels a flush waiting for its gap without leaving a timer or a frame behind", () => {
    const { frames, applied, channel, arrive } = spaced();
    arrive(0, "m1");
    arrive(5, "m2");
    vi.advanceTimersByTime(10);
    channel.push("m3");
    channel.discard();
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(100);
    expect(frames).toHaveLength(0);
    expect(applied).toEqual(["m1", "m2"]);
  });
});

import { describe, expect, it, vi } from "vitest";
import { FrameBatch, sharedFrame, type FrameScheduler } from "./frameBatch";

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

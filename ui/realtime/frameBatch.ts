// Live events that arrive within one frame are applied together: the stores change once per
// frame and the views redraw once, however many socket messages came in between.

/** Runs a callback before the next frame; answers a cancel. */
export type FrameScheduler = (callback: () => void) => () => void;

/**
 * The next animation frame, or at the latest after `fallbackMs` (a hidden or unfocused window
 * gets no frames: events must still reach the stores, e.g. for notifications and counters).
 */
export function nextFrame(fallbackMs = 100): FrameScheduler {
  return (callback) => {
    let done = false;
    const stop = () => {
      done = true;
      if (frame) cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
    const run = () => {
      if (done) return;
      stop();
      callback();
    };
    // Node (tests, the dev tools) has no frames: the timer alone then.
    const frame = typeof requestAnimationFrame === "function" ? requestAnimationFrame(run) : 0;
    const timer = setTimeout(run, fallbackMs);
    return stop;
  };
}

/**
 * One frame for several batches: the flushes due by the next frame run together, one after the
 * other, so the store changes of every stream make one redraw (a live message comes on the
 * channel stream and its counters on the user stream: two redraws per message otherwise).
 */
export function sharedFrame(schedule: FrameScheduler = nextFrame()): FrameScheduler {
  const due = new Set<() => void>();
  let cancel: (() => void) | null = null;
  const run = () => {
    cancel = null;
    const callbacks = [...due];
    due.clear();
    let failure: { error: unknown } | null = null;
    for (const callback of callbacks) {
      try {
        callback();
      } catch (error) {
        failure ??= { error };
      }
    }
    // One stream's fault must not drop the others' events: reported once they all ran.
    if (failure) throw failure.error;
  };
  return (callback) => {
    const entry = () => callback();
    due.add(entry);
    cancel ??= schedule(run);
    return () => {
      due.delete(entry);
      if (due.size > 0 || !cancel) return;
      cancel();
      cancel = null;
    };
  };
}

/**
 * The first flush after a drawn frame runs at once (in a microtask, once the socket message that
 * asked for it is handled): waiting for the next frame only delayed a lone live message by up to
 * a frame. Flushes asked for after it, until the next frame, wait for that frame, so the views
 * still change at most twice a frame however fast events come. Nothing is scheduled while idle.
 */
export function leadingFrame(
  frame: FrameScheduler = nextFrame(),
  soon: (callback: () => void) => void = queueMicrotask,
): FrameScheduler {
  let ranThisFrame = false;
  return (callback) => {
    if (ranThisFrame) return frame(callback);
    ranThisFrame = true;
    frame(() => {
      ranThisFrame = false;
    });
    let cancelled = false;
    soon(() => {
      if (!cancelled) callback();
    });
    return () => {
      cancelled = true;
    };
  };
}

/**
 * Once flushes come in a sustained series (`burstRuns` of them within `burstWindowMs`), runs no
 * sooner than `gapMs` after the last run: during a burst the views change (and the engine repaints
 * the list) at most 1000 / gapMs times a second instead of once per message. A few flushes close
 * together (a message, then its read marker and counters) are not a burst: the next lone
 * message after them is applied at once.
 */
export function spacedFrame(
  schedule: FrameScheduler,
  gapMs: number,
  { burstRuns = 3, burstWindowMs = 5 * gapMs, now = () => performance.now() } = {},
): FrameScheduler {
  // The latest runs' times, oldest first: enough of them to tell a burst.
  const runs: number[] = [];
  return (callback) => {
    const run = () => {
      runs.push(now());
      if (runs.length >= burstRuns) runs.shift();
      callback();
    };
    const at = now();
    // With this one, `burstRuns` runs inside the window: a burst.
    const inBurst = runs.length === burstRuns - 1 && at - runs[0] < burstWindowMs;
    const wait = inBurst ? runs[runs.length - 1] + gapMs - at : 0;
    if (wait <= 0) return schedule(run);
    let cancelScheduled: (() => void) | null = null;
    const timer = setTimeout(() => {
      cancelScheduled = schedule(run);
    }, wait);
    return () => {
      clearTimeout(timer);
      cancelScheduled?.();
    };
  };
}

/**
 * Two frames between live flushes in a burst. A message that moves the list has the engine
 * repaint the whole visible list in software; at one flush per message a burst of 50 a second kept
 * the page's thread so busy that frames were missed (150-290 gaps over 50 ms a minute; 17-33 with
 * the spacing, with rows shown no later). A lone message is still applied at once.
 */
const LIVE_FLUSH_GAP_MS = 33;

/** The frame the live streams share. */
export const liveFrame: FrameScheduler = sharedFrame(
  spacedFrame(leadingFrame(), LIVE_FLUSH_GAP_MS),
);

/** Applies nothing itself: each flush hands the items gathered since the last one, in order. */
export class FrameBatch<T> {
  private items: T[] = [];
  private cancel: (() => void) | null = null;

  constructor(
    private readonly apply: (items: readonly T[]) => void,
    private readonly schedule: FrameScheduler = nextFrame(),
  ) {}

  push(item: T): void {
    this.items.push(item);
    this.cancel ??= this.schedule(() => this.flush());
  }

  /** Applies what is gathered now (before a catch-up, for instance). */
  flush(): void {
    this.cancel?.();
    this.cancel = null;
    const items = this.items;
    if (items.length === 0) return;
    this.items = [];
    this.apply(items);
  }

  /** Drops what is gathered and stops the pending flush. */
  discard(): void {
    this.cancel?.();
    this.cancel = null;
    this.items = [];
  }
}

// A clock whose time moves only when a test says so. Timers fire in due order, each seeing
// `now()` equal to its own due time, as they would on a quiet machine.

import type { Clock, TimerHandle } from "../clock";

interface PendingTimer {
  id: number;
  dueAt: number;
  period: number | null;
  callback: () => void;
}

export class ManualClock implements Clock {
  private time: number;
  private nextId = 1;
  private readonly timers = new Map<number, PendingTimer>();

  constructor(start = 1_700_000_000_000) {
    this.time = start;
  }

  now(): number {
    return this.time;
  }

  setTimeout(callback: () => void, ms: number): TimerHandle {
    return this.add(callback, ms, null);
  }

  setInterval(callback: () => void, ms: number): TimerHandle {
    return this.add(callback, ms, Math.max(1, ms));
  }

  clearTimeout(handle: TimerHandle): void {
    this.timers.delete(handle as number);
  }

  clearInterval(handle: TimerHandle): void {
    this.timers.delete(handle as number);
  }

  /** Number of timers still waiting (intervals included). */
  pendingTimers(): number {
    return this.timers.size;
  }

  /** Milliseconds until the earliest pending timer falls due, if any. */
  nextDueIn(): number | undefined {
    const due = this.earliestDue(Number.POSITIVE_INFINITY);
    return due ? due.dueAt - this.time : undefined;
  }

  /** Moves time forward by `ms`, firing every timer that falls due on the way. */
  advance(ms: number): void {
    const target = this.time + ms;
    for (;;) {
      const due = this.earliestDue(target);
      if (!due) break;
      this.time = due.dueAt;
      if (due.period === null) this.timers.delete(due.id);
      else due.dueAt += due.period;
      due.callback();
    }
    this.time = target;
  }

  private add(callback: () => void, ms: number, period: number | null): number {
    const id = this.nextId++;
    this.timers.set(id, { id, dueAt: this.time + Math.max(0, ms), period, callback });
    return id;
  }

  private earliestDue(limit: number): PendingTimer | undefined {
    let found: PendingTimer | undefined;
    for (const timer of this.timers.values()) {
      if (timer.dueAt <= limit && (!found || timer.dueAt < found.dueAt)) found = timer;
    }
    return found;
  }
}

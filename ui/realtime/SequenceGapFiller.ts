// Catch-up of a channel stream: events carry increasing sequence numbers; when a live event
// skips some, the missed ones are fetched page by page through the events resource. At most one
// fetch runs at a time; starts asked for meanwhile merge into one queued start (the smallest).

import type { EventPage, Id } from "../api/types";
import { isChannelEvent, sequenceOf, type ChannelEvent } from "./channelEvents";

export const CATCH_UP_PAGE_LIMIT = 10;

export interface SequenceGapFillerOptions {
  channelId: Id;
  dispatch: (event: ChannelEvent) => void;
  fetchEvents: (channelId: Id, sinceSeq: number) => Promise<EventPage>;
  /**
   * The snapshot's sequence number, read at every event; `null` while there is none. 0 is a real
   * sequence (a channel without events yet), not "unknown".
   */
  startingSequence: () => number | null;
  /**
   * The server no longer holds the missed events: the page reloads. When the reload answers
   * with the new sequence, later events are measured from it (the old snapshot's number is
   * never used again for this stream).
   */
  onReset: () => void | Promise<number | null | undefined>;
  pageLimit?: number;
  onFailure?: (error: unknown) => void;
  onDispatchFailure?: (error: unknown, event: ChannelEvent) => void;
}

const smaller = (held: number | null, start: number) =>
  held === null ? start : Math.min(held, start);

export class SequenceGapFiller {
  /** The highest sequence seen on this stream; `null` before any. */
  private lastSeen: number | null = null;
  /** After a reset, the reloaded state's sequence replaces the snapshot's. */
  private reset: { base: number | null } | null = null;
  private inFlight = false;
  private queuedStart: number | null = null;
  private deferredStart: number | null = null;
  private cancelled = false;
  private running: Promise<void> = Promise.resolve();

  constructor(private readonly options: SequenceGapFillerOptions) {}

  onEvent(event: ChannelEvent): void {
    if (this.cancelled) return;
    if (this.deferredStart !== null && !this.inFlight) {
      const start = this.deferredStart;
      this.deferredStart = null;
      this.fetchFrom(start);
    }
    const seq = sequenceOf(event);
    if (seq === undefined) {
      this.dispatch(event);
      return;
    }
    const known = this.known();
    const gap = known !== null && seq > known + 1;
    this.lastSeen = this.lastSeen === null ? seq : Math.max(this.lastSeen, seq);
    this.dispatch(event);
    if (gap) this.fetchFrom(known);
  }

  /**
   * Fetches whatever followed the last known sequence (a re-established connection may have
   * missed events without any live event to reveal the gap). Nothing when nothing is known.
   */
  catchUp(): void {
    if (this.cancelled) return;
    const known = this.known();
    if (known !== null) this.fetchFrom(known);
  }

  /** The sequence up to which this stream is complete, or `null` when it is not known yet. */
  known(): number | null {
    const start = this.reset ? this.reset.base : this.options.startingSequence();
    if (this.lastSeen === null) return start ?? null;
    return start === null || start === undefined ? this.lastSeen : Math.max(this.lastSeen, start);
  }

  /** One bad event (a store rule that throws) must not stop the stream nor look like a failed request. */
  private dispatch(event: ChannelEvent): void {
    try {
      this.options.dispatch(event);
    } catch (error) {
      this.options.onDispatchFailure?.(error, event);
    }
  }

  /** Answers that arrive afterwards are dropped. */
  cancel(): void {
    this.cancelled = true;
  }

  /** Settles when the catch-up running now (and any it queued) has finished. */
  whenIdle(): Promise<void> {
    return this.running;
  }

  /**
   * Until the reload answers nothing is known, so live events meanwhile start no fetch; its
   * sequence then becomes the base, and events seen meanwhile count on top of it.
   */
  private startReset(): void {
    const reset = { base: null as number | null };
    this.reset = reset;
    this.lastSeen = null;
    let reloaded: void | Promise<number | null | undefined>;
    try {
      reloaded = this.options.onReset();
    } catch (error) {
      this.options.onFailure?.(error);
      return;
    }
    if (!reloaded) return;
    reloaded.then(
      (base) => {
        if (this.reset === reset && typeof base === "number") reset.base = base;
      },
      (error: unknown) => this.options.onFailure?.(error),
    );
  }

  private fetchFrom(start: number): void {
    if (this.inFlight) {
      this.queuedStart = smaller(this.queuedStart, start);
      return;
    }
    this.inFlight = true;
    this.running = this.run(start);
  }

  private async run(start: number): Promise<void> {
    try {
      await this.fetchPages(start);
    } catch (error) {
      // Retried from the same start when the next live event arrives.
      this.deferredStart = smaller(this.deferredStart, start);
      this.options.onFailure?.(error);
    }
    this.inFlight = false;
    if (this.queuedStart !== null && !this.cancelled) {
      const queued = this.queuedStart;
      this.queuedStart = null;
      this.fetchFrom(queued);
      await this.running;
    }
  }

  private async fetchPages(start: number): Promise<void> {
    const limit = this.options.pageLimit ?? CATCH_UP_PAGE_LIMIT;
    let cursor = start;
    for (let page = 0; ; page += 1) {
      if (page >= limit) {
        this.deferredStart = smaller(this.deferredStart, cursor);
        return;
      }
      const answer = await this.options.fetchEvents(this.options.channelId, cursor);
      if (this.cancelled) return;
      if (answer.resetRequired) {
        this.queuedStart = null;
        this.deferredStart = null;
        this.startReset();
        return;
      }
      let highest = cursor;
      for (const event of answer.events ?? []) {
        if (!isChannelEvent(event)) continue;
        this.dispatch(event);
        const seq = sequenceOf(event);
        if (seq !== undefined && seq > highest) highest = seq;
      }
      this.lastSeen = this.lastSeen === null ? highest : Math.max(this.lastSeen, highest);
      if (!answer.hasMore || highest <= cursor) return;
      cursor = highest;
    }
  }
}

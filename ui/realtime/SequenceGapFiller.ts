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
  /** The snapshot's sequence number; 0 while there is none. Read at every event. */
  startingSequence: () => number;
  /** The server no longer holds the missed events: the page reloads its newest messages. */
  onReset: () => void;
  pageLimit?: number;
  onFailure?: (error: unknown) => void;
}

const smaller = (held: number | null, start: number) =>
  held === null ? start : Math.min(held, start);

export class SequenceGapFiller {
  private lastSeen = 0;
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
      this.options.dispatch(event);
      return;
    }
    const known = Math.max(this.lastSeen, this.options.startingSequence() || 0);
    const gap = known > 0 && seq > known + 1;
    this.lastSeen = Math.max(this.lastSeen, seq);
    this.options.dispatch(event);
    if (gap) this.fetchFrom(known);
  }

  /** Answers that arrive afterwards are dropped. */
  cancel(): void {
    this.cancelled = true;
  }

  /** Settles when the catch-up running now (and any it queued) has finished. */
  whenIdle(): Promise<void> {
    return this.running;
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
        this.lastSeen = 0;
        this.options.onReset();
        return;
      }
      let highest = cursor;
      for (const event of answer.events ?? []) {
        if (!isChannelEvent(event)) continue;
        this.options.dispatch(event);
        const seq = sequenceOf(event);
        if (seq !== undefined && seq > highest) highest = seq;
      }
      this.lastSeen = Math.max(this.lastSeen, highest);
      if (!answer.hasMore || highest <= cursor) return;
      cursor = highest;
    }
  }
}

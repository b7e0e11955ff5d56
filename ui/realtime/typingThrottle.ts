// The outgoing typing signal: at most one per 3000 ms, the first change always sending.

import { systemClock, type Clock } from "./clock";

export const TYPING_SIGNAL_INTERVAL_MS = 3_000;

export class TypingThrottle {
  private lastSentAt: number | null = null;

  /** `send` answers false when nothing could be sent (no stream yet): the next change tries again. */
  constructor(
    private readonly send: () => boolean | void,
    private readonly clock: Pick<Clock, "now"> = systemClock,
  ) {}

  /** Called on every change of the composer's text. */
  changed(): void {
    const now = this.clock.now();
    if (this.lastSentAt !== null && now - this.lastSentAt <= TYPING_SIGNAL_INTERVAL_MS) return;
    if (this.send() === false) return;
    this.lastSentAt = now;
  }
}

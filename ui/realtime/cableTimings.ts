// Every tunable of the cable connection, in milliseconds.

import type { RandomSource } from "./clock";

export const MONITOR_PERIOD_MS = 3_000;
/** Connected, yet no frame at all for longer than this: the socket is dead. */
export const STALE_LIMIT_MS = 6_000;
/** Socket open, yet neither "welcome" nor "ping" within this time. */
export const WELCOME_LIMIT_MS = 6_000;
/** Socket still not open after this time. */
export const HANDSHAKE_LIMIT_MS = 30_000;

export const BACKOFF_BASE_MS = 1_000;
export const BACKOFF_FACTOR = 1.5;
export const BACKOFF_CAP_MS = 30_000;

/** The nominal delay before a reconnection after `attempts` failed ones. */
export function nominalReconnectDelay(attempts: number): number {
  return Math.min(BACKOFF_CAP_MS, BACKOFF_BASE_MS * BACKOFF_FACTOR ** attempts);
}

/** The actual wait: uniform between half the nominal delay and all of it, whole milliseconds. */
export function reconnectWait(attempts: number, random: RandomSource): number {
  const delay = nominalReconnectDelay(attempts);
  return Math.round(delay / 2 + random() * (delay / 2));
}

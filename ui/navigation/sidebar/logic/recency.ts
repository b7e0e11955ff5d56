import type { Channel } from "../../../api/types";
import { compareText } from "./textOrder";

type Dated = Pick<Channel, "lastMessageAt" | "createdAt">;

/** The instant a channel's recency is judged by: its last message, else its creation. */
export function recencyKey(channel: Dated): string {
  return channel.lastMessageAt || channel.createdAt || "";
}

/** Most recent first; channels without any date go last. */
export function byRecency(a: Dated, b: Dated): number {
  return compareText(recencyKey(b), recencyKey(a));
}

/** A sorted copy; equal channels keep their order. */
export function sortedByRecency<T extends Dated>(channels: readonly T[]): T[] {
  return channels.slice().sort(byRecency);
}

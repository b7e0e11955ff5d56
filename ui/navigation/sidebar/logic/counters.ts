import type { Id } from "../../../api/types";

export type CounterMap = Readonly<Record<Id, number>>;

/** A channel's counter, 0 when the map does not name it. */
export function countOf(counters: CounterMap, channelId: Id): number {
  return Object.hasOwn(counters, channelId) ? counters[channelId] : 0;
}

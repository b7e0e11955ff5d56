import type { Id } from "../../../api/types";

/** The channels with a draft, each once (a channel and one of its threads may both hold one). */
export function draftChannelSet(
  draftChannelIds: readonly Id[] | null | undefined,
): ReadonlySet<Id> {
  return new Set(draftChannelIds ?? []);
}

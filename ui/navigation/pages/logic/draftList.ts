// The drafts page's rows, in the drafts map's order, one per draft key.

import type { Channel, Id } from "../../../api/types";
import { DRAFT_KEY_PREFIX } from "../../../state/drafts";
import type { IdMap } from "../../../state/immutable";

export interface DraftRow {
  key: string;
  channelId: Id;
  /** Absent when the channel is no longer in the store. */
  channel: Channel | undefined;
  text: string;
}

const CHANNEL_ID_OF_KEY = new RegExp(`^${DRAFT_KEY_PREFIX}([a-f0-9-]+)`);

/** The channel a draft key belongs to; null for keys that are not drafts. */
export function channelIdOfDraftKey(key: string): Id | null {
  return CHANNEL_ID_OF_KEY.exec(key)?.[1] ?? null;
}

export function draftRows(drafts: IdMap<string>, channels: readonly Channel[]): DraftRow[] {
  const byId = new Map(channels.map((channel) => [channel.id, channel]));
  const rows: DraftRow[] = [];
  for (const [key, text] of Object.entries(drafts)) {
    const channelId = channelIdOfDraftKey(key);
    if (channelId === null) continue;
    rows.push({ key, channelId, channel: byId.get(channelId), text });
  }
  return rows;
}

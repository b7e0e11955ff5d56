import type { Channel, Id } from "../../../api/types";

const indexes = new WeakMap<readonly Channel[], ReadonlyMap<Id, Channel>>();

/**
 * The channel with this id, looked up in an index built once per channel list: every row asks on
 * every store change, so a linear search would cost rows × channels each time.
 */
export function channelById(channels: readonly Channel[], channelId: Id): Channel | undefined {
  let index = indexes.get(channels);
  if (!index) {
    index = new Map(channels.map((channel) => [channel.id, channel]));
    indexes.set(channels, index);
  }
  return index.get(channelId);
}

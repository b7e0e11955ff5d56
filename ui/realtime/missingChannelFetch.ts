// Channels the client learns about from an event before it holds them are fetched once.

import type { ChannelSnapshot, Id } from "../api/types";
import type { ChannelStore } from "../state/channelStore";
import type { PresenceStore } from "./presenceStore";

export interface MissingChannelFetchOptions {
  show: (channelId: Id) => Promise<ChannelSnapshot>;
  channels: ChannelStore;
  presence: PresenceStore;
}

/** Returns the fetch; its promise settles when the request has ended (failures are forgotten). */
export function createMissingChannelFetch({
  show,
  channels,
  presence,
}: MissingChannelFetchOptions): (channelId: Id) => Promise<void> {
  const fetching = new Set<Id>();
  return async (channelId) => {
    if (fetching.has(channelId)) return;
    fetching.add(channelId);
    try {
      const channel = (await show(channelId))?.channel;
      if (!channel) return;
      const store = channels.getState();
      // Re-read: the channel list may have been reloaded while the request ran.
      if (store.channels.some((held) => held.id === channel.id)) return;
      store.addChannel(channel);
      presence.getState().registerAgentsFromChannels([channel]);
    } catch {
      // A later "unread_update" with a positive count tries again.
    } finally {
      fetching.delete(channelId);
    }
  };
}

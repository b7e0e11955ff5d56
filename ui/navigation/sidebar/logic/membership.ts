// The user's own filing of a channel (section, hidden, favourite), changed at once in the store
// and put back if the server refuses.

import type { ChannelsResource } from "../../../api/resources";
import type { Channel, Id } from "../../../api/types";
import type { ChannelStore } from "../../../state/channelStore";

export type MembershipRequests = Pick<
  ChannelsResource,
  "setSection" | "setHidden" | "toggleFavorite"
>;

export interface MembershipActions {
  /** An empty name takes the channel out of its section. */
  moveToSection(channelId: Id, name: string): Promise<void>;
  setHidden(channelId: Id, hidden: boolean): Promise<void>;
  toggleFavorite(channelId: Id): Promise<void>;
}

function channelOf(store: ChannelStore, channelId: Id): Channel | undefined {
  return store.getState().channels.find((channel) => channel.id === channelId);
}

export function createMembershipActions(
  store: ChannelStore,
  requests: MembershipRequests,
): MembershipActions {
  const update = (channelId: Id, change: Partial<Channel>) =>
    store.getState().updateChannel(channelId, change);

  return {
    async moveToSection(channelId, name) {
      const channel = channelOf(store, channelId);
      if (!channel) return;
      const previous = channel.section ?? null;
      update(channelId, { section: name === "" ? null : name });
      try {
        await requests.setSection(channelId, name);
      } catch {
        update(channelId, { section: previous });
      }
    },

    async setHidden(channelId, hidden) {
      if (!channelOf(store, channelId)) return;
      update(channelId, { hidden });
      try {
        await requests.setHidden(channelId, hidden);
      } catch {
        update(channelId, { hidden: !hidden });
      }
    },

    async toggleFavorite(channelId) {
      const channel = channelOf(store, channelId);
      if (!channel) return;
      const previous = channel.isFavorite === true;
      update(channelId, { isFavorite: !previous });
      try {
        const answer = await requests.toggleFavorite(channelId);
        // The server has the last word on the state it actually stored.
        if (typeof answer?.isFavorite === "boolean") {
          update(channelId, { isFavorite: answer.isFavorite });
        }
      } catch {
        update(channelId, { isFavorite: previous });
      }
    },
  };
}

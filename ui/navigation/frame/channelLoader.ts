// Loads channels, direct conversations and counters into the channel store, and keeps the
// counters fresh on focus.
import type { Channel, ChannelList, UnreadCounts } from "../../api/types";
import type { ChannelStore } from "../../state/channelStore";

export interface ChannelSources {
  channels: () => Promise<ChannelList>;
  directs: () => Promise<ChannelList>;
  unreadCounts: () => Promise<UnreadCounts>;
}

/** Direct conversations first, then channels; a record whose id was already seen is dropped. */
export function mergeChannelLists(
  directs: readonly Channel[],
  channels: readonly Channel[],
): Channel[] {
  const seen = new Set<string>();
  const merged: Channel[] = [];
  for (const channel of [...directs, ...channels]) {
    if (seen.has(channel.id)) continue;
    seen.add(channel.id);
    merged.push(channel);
  }
  return merged;
}

/**
 * Sets every count the answer names; channels it does not name keep theirs. The open channel's
 * counters are the server's too: only mark-read clears them.
 */
export function applyCounts(store: ChannelStore, counts: UnreadCounts): void {
  const state = store.getState();
  for (const [channelId, count] of Object.entries(counts.unreadCounts ?? {})) {
    state.setUnreadCount(channelId, count);
  }
  for (const [channelId, count] of Object.entries(counts.mentionCounts ?? {})) {
    state.setMentionCount(channelId, count);
  }
}

export interface ChannelLoaderOptions {
  sources: ChannelSources;
  store: ChannelStore;
  now?: () => number;
  /** Called with the direct conversations once they are in the store (agent registration). */
  onDirects?: (directs: readonly Channel[]) => void;
  log?: Pick<Console, "error">;
}

export interface ChannelLoader {
  fullLoad(): Promise<boolean>;
  refreshCounts(): Promise<void>;
  lastFullLoad(): number;
}

export function createChannelLoader(options: ChannelLoaderOptions): ChannelLoader {
  const now = options.now ?? Date.now;
  const log = options.log ?? console;
  let last = 0;
  return {
    async fullLoad() {
      let answers: [ChannelList, ChannelList, UnreadCounts];
      try {
        answers = await Promise.all([
          options.sources.channels(),
          options.sources.directs(),
          options.sources.unreadCounts(),
        ]);
      } catch (error) {
        log.error("Failed to load channels:", error);
        return false;
      }
      const [channels, directs, counts] = answers;
      const directList = directs?.channels ?? [];
      options.store.getState().setChannels(mergeChannelLists(directList, channels?.channels ?? []));
      options.onDirects?.(directList);
      applyCounts(options.store, counts ?? { unreadCounts: {} });
      last = now();
      return true;
    },
    async refreshCounts() {
      try {
        applyCounts(options.store, await options.sources.unreadCounts());
      } catch {
        // The next focus or reconnection tries again.
      }
    },
    lastFullLoad: () => last,
  };
}

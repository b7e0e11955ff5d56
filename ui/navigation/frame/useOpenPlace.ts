import { useShallow } from "zustand/react/shallow";
import { useChannelStore } from "../../state/channelStore";
import { historyEntryFor, type HistoryEntry } from "./navigationHistory";
import { windowTitleFor } from "./windowTitle";

export interface OpenPlace {
  /** The window's title for the open place. */
  title: string;
  /** Its entry for the navigation history (`visitedAt` left at 0), once it can be labelled. */
  entry: HistoryEntry | null;
}

/**
 * What the frame shows of the place at `pathname`, read from the channel store so that the frame
 * renders again only when that changes: a live message changes its channel's record (the last
 * message and its preview), and the whole frame rendered again for each one before the message
 * list did.
 */
export function useOpenPlace(pathname: string, activeChannelId: string | null): OpenPlace {
  const title = useChannelStore((s) =>
    windowTitleFor(activeChannelId ? s.channels.find((c) => c.id === activeChannelId) : null),
  );
  const entry = useChannelStore(useShallow((s) => historyEntryFor(pathname, s.channels, 0)));
  return { title, entry };
}

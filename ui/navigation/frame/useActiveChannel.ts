import { useEffect } from "react";
import { channelStore } from "../../state/channelStore";

/**
 * Keeps the store's active channel in step with the channel the address names. Opening a
 * channel does not clear its counters: they follow mark-read (the reader saw the end) and the
 * server's numbers.
 */
export function useActiveChannel(activeChannelId: string | null): void {
  useEffect(() => {
    channelStore.getState().setActiveChannel(activeChannelId);
  }, [activeChannelId]);
}

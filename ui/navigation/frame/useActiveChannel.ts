import { useEffect } from "react";
import { channelStore } from "../../state/channelStore";

/** Keeps the store's active channel in step with the channel the address names. */
export function useActiveChannel(activeChannelId: string | null): void {
  useEffect(() => {
    channelStore.getState().setActiveChannel(activeChannelId);
    if (activeChannelId) channelStore.getState().clearUnreadCount(activeChannelId);
  }, [activeChannelId]);
}

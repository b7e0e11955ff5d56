import { useCallback } from "react";
import { useNavigate } from "react-router";
import type { Id } from "../../../api/types";
import { messageAddress } from "../../search/searchResults";

/**
 * The caller's handler, else the channel's own address; with a message, the channel opens
 * scrolled to that message.
 */
export function useOpenChannel(
  onOpenChannel?: (channelId: Id) => void,
): (channelId: Id, messageId?: Id | null) => void {
  const navigate = useNavigate();
  return useCallback(
    (channelId: Id, messageId?: Id | null) => {
      if (onOpenChannel) onOpenChannel(channelId);
      else
        void navigate(messageId ? messageAddress(channelId, messageId) : `/channels/${channelId}`);
    },
    [navigate, onOpenChannel],
  );
}

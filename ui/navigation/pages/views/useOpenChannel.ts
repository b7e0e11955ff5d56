import { useCallback } from "react";
import { useNavigate } from "react-router";
import type { Id } from "../../../api/types";

/** The caller's handler, else the channel's own address. */
export function useOpenChannel(onOpenChannel?: (channelId: Id) => void): (channelId: Id) => void {
  const navigate = useNavigate();
  return useCallback(
    (channelId: Id) => {
      if (onOpenChannel) onOpenChannel(channelId);
      else void navigate(`/channels/${channelId}`);
    },
    [navigate, onOpenChannel],
  );
}

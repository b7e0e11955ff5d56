// The realtime context handed to every view under the signed-in frame: the frame's one cable
// connection and the helper that subscribes a channel's event stream.

import { createContext, useContext } from "react";
import type { Id } from "../api/types";
import type { CableConnection } from "../realtime/CableConnection";
import { CHANNEL_STREAM_CHANNEL } from "../realtime/cableProtocol";
import type { CableSubscription } from "../realtime/CableSubscription";

export interface RealtimeContextValue {
  transport: CableConnection;
  subscribeToChannel(channelId: Id): CableSubscription;
}

export function createRealtimeContextValue(transport: CableConnection): RealtimeContextValue {
  return {
    transport,
    subscribeToChannel: (channelId) =>
      transport.subscribe(CHANNEL_STREAM_CHANNEL, { channel_id: channelId }),
  };
}

export const RealtimeContext = createContext<RealtimeContextValue | null>(null);

/** For views under the signed-in frame, which always provides the context. */
export function useRealtime(): RealtimeContextValue {
  const value = useContext(RealtimeContext);
  if (!value) throw new Error("useRealtime() called outside the signed-in frame's RealtimeContext");
  return value;
}

export function useOptionalRealtime(): RealtimeContextValue | null {
  return useContext(RealtimeContext);
}

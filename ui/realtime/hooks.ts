// React bindings of the real-time layer. The logic lives in plain modules; these only tie it to
// a view's lifetime and to the contexts of the signed-in frame.

import { useCallback, useEffect, useRef, useState } from "react";
import { useOptionalApi } from "../api/context";
import type { Id } from "../api/types";
import { channelStore } from "../state/channelStore";
import { projectActivityStore } from "../state/projectActivityStore";
import { useOptionalRealtime } from "../state/realtimeContext";
import { openChannelStream, type ChannelStream } from "./channelStream";
import { MyPresenceHandle } from "./myPresence";
import { presenceStore } from "./presenceStore";
import { TypingThrottle } from "./typingThrottle";

export interface ChannelStreamParams {
  channelId: Id | null | undefined;
  currentUserId?: Id | null;
  enabled?: boolean;
  /** The snapshot's `eventsSeq`; none until it arrives. May change without re-subscribing. */
  startingSequence?: number | null;
  /** Reload of the channel, answering its new sequence. May change without re-subscribing. */
  onReset: () => void | Promise<number | null | undefined>;
}

/**
 * Subscribes the channel's event stream while enabled and a channel is set; re-subscribes when
 * the channel, the enabled flag or the current user changes.
 */
export function useChannelStream({
  channelId,
  currentUserId,
  enabled = true,
  startingSequence,
  onReset,
}: ChannelStreamParams): { sendTyping: () => boolean; catchUp: () => void } {
  const realtime = useOptionalRealtime();
  const api = useOptionalApi();
  const latest = useRef({ startingSequence, onReset });
  const stream = useRef<ChannelStream | null>(null);

  useEffect(() => {
    latest.current = { startingSequence, onReset };
  });

  useEffect(() => {
    if (!enabled || !channelId || !realtime || !api) return;
    const opened = openChannelStream({
      channelId,
      currentUserId,
      subscribeToChannel: realtime.subscribeToChannel,
      fetchEvents: api.channels.events,
      channels: channelStore,
      presence: presenceStore,
      projectActivity: projectActivityStore,
      startingSequence: () => latest.current.startingSequence,
      onReset: () => latest.current.onReset(),
    });
    stream.current = opened;
    return () => {
      opened.close();
      if (stream.current === opened) stream.current = null;
    };
  }, [channelId, currentUserId, enabled, realtime, api]);

  // While the stream is not open yet (the channel still loading) nothing is sent, and says so.
  const sendTyping = useCallback(() => {
    if (!stream.current) return false;
    stream.current.sendTyping();
    return true;
  }, []);
  const catchUp = useCallback(() => stream.current?.catchUp(), []);
  return { sendTyping, catchUp };
}

/** A throttled typing signal for the page's life (not reset when the channel changes). */
export function useTypingThrottle(sendTyping: () => boolean | void): () => void {
  const send = useRef(sendTyping);
  useEffect(() => {
    send.current = sendTyping;
  });
  const [throttle] = useState(() => new TypingThrottle(() => send.current()));
  return useCallback(() => throttle.changed(), [throttle]);
}

/** The signed-in user's own presence handle, open while the calling view lives. */
export function useMyPresence(): MyPresenceHandle | null {
  const realtime = useOptionalRealtime();
  const [handle, setHandle] = useState<MyPresenceHandle | null>(null);
  useEffect(() => {
    if (!realtime) return;
    const opened = new MyPresenceHandle(realtime.transport, presenceStore);
    setHandle(opened);
    return () => {
      opened.close();
      setHandle(null);
    };
  }, [realtime]);
  return handle;
}

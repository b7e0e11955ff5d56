// The user's own stream: presence, statuses, counters and channel list changes for every
// channel, dispatched without sequence handling, with channels it names fetched when missing.

import type { ChannelSnapshot, Id } from "../api/types";
import type { ChannelStore } from "../state/channelStore";
import type { CableConnection } from "./CableConnection";
import { USER_STREAM_CHANNEL } from "./cableProtocol";
import type { CableSubscription } from "./CableSubscription";
import { isChannelEvent, type ChannelEvent } from "./channelEvents";
import { dispatchChannelEvent, type DispatchOptions } from "./dispatchChannelEvent";
import { FrameBatch, liveFrame, type FrameScheduler } from "./frameBatch";
import { createMissingChannelFetch } from "./missingChannelFetch";
import type { PresenceStore } from "./presenceStore";

export interface UserStreamOptions {
  transport: Pick<CableConnection, "subscribe">;
  channels: ChannelStore;
  presence: PresenceStore;
  /** Channels `show` of the API. */
  showChannel: (channelId: Id) => Promise<ChannelSnapshot>;
  log?: (text: string, ...details: unknown[]) => void;
  /**
   * Called each time the server confirms the subscription (at start and after every
   * reconnection): what changed before it, e.g. a channel created before the stream existed,
   * reached no stream, so the frame loads its lists again.
   */
  onSubscribed?: () => void;
  /** When the events gathered since the last frame are applied (the streams' shared next frame by default). */
  scheduleFlush?: FrameScheduler;
}

export interface UserStream {
  subscription: CableSubscription;
  close(): void;
}

/** Subscribes the user stream (queued until the socket opens) and dispatches its events. */
export function openUserStream({
  transport,
  channels,
  presence,
  showChannel,
  log = console.log,
  onSubscribed,
  scheduleFlush = liveFrame,
}: UserStreamOptions): UserStream {
  const fetchMissing = createMissingChannelFetch({ show: showChannel, channels, presence });
  const options: DispatchOptions = {
    onMissingChannel: (channelId) => void fetchMissing(channelId),
  };
  // Applied with the channel stream's events of the same frame: every live message brings its
  // counters here, and one redraw per message would outrun the frames in a busy channel.
  const received = new FrameBatch<ChannelEvent>((events) => {
    for (const event of events) {
      try {
        dispatchChannelEvent(channels, presence, event, undefined, options);
      } catch (error) {
        console.error("[NORVEX-RT] event could not be applied:", event.type, error);
      }
    }
  }, scheduleFlush);
  const subscription = transport.subscribe(USER_STREAM_CHANNEL);
  subscription.onReceived((message) => {
    if (!isChannelEvent(message)) return;
    log("[NORVEX-RT] presence event:", message.type, message);
    received.push(message);
  });
  if (onSubscribed) subscription.onConfirmed(onSubscribed);
  return {
    subscription,
    close: () => {
      received.discard();
      subscription.unsubscribe();
    },
  };
}

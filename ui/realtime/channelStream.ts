// The sequenced event stream of the open channel: subscribed on the cable, gaps filled through
// the events resource, every event dispatched with the channel stream's options.

import type { EventPage, Id } from "../api/types";
import type { ChannelStore } from "../state/channelStore";
import type { ProjectActivityStore } from "../state/projectActivityStore";
import type { CableSubscription } from "./CableSubscription";
import { isChannelEvent, type ChannelEvent } from "./channelEvents";
import type { Clock } from "./clock";
import { dispatchChannelEvent, type DispatchOptions } from "./dispatchChannelEvent";
import { FrameBatch, liveFrame, type FrameScheduler } from "./frameBatch";
import type { PresenceStore } from "./presenceStore";
import { SequenceGapFiller } from "./SequenceGapFiller";

export interface ChannelStreamOptions {
  channelId: Id;
  currentUserId?: Id | null;
  /** Subscribes "Norvex::ChannelStreamChannel" for a channel (the realtime context's helper). */
  subscribeToChannel: (channelId: Id) => CableSubscription;
  fetchEvents: (channelId: Id, sinceSeq: number) => Promise<EventPage>;
  channels: ChannelStore;
  presence: PresenceStore;
  projectActivity: ProjectActivityStore;
  /** Latest snapshot sequence, read at every event; null while there is none (0 is real). */
  startingSequence: () => number | null | undefined;
  /** Reloads the channel; may answer the reloaded state's sequence. */
  onReset: () => void | Promise<number | null | undefined>;
  clock?: Pick<Clock, "setTimeout">;
  /** When the events gathered since the last frame are applied (the streams' shared next frame by default). */
  scheduleFlush?: FrameScheduler;
}

export interface ChannelStream {
  readonly filler: SequenceGapFiller;
  /** Fetches the events that followed the last known one (after a re-established connection). */
  catchUp(): void;
  /** Performs "typing" on this channel's subscription. */
  sendTyping(): void;
  /** Cancels the catch-up (late answers are dropped) and unsubscribes. */
  close(): void;
}

export function openChannelStream(options: ChannelStreamOptions): ChannelStream {
  const { channelId, channels, presence, projectActivity } = options;
  const dispatchOptions: DispatchOptions = {
    channelId,
    currentUserId: options.currentUserId ?? undefined,
    applyReactions: true,
    routeThreadReplies: true,
    bumpAttachmentsVersion: true,
    bumpMembersVersion: true,
    countedReplyIds: new Set(),
    clock: options.clock,
  };
  const filler = new SequenceGapFiller({
    channelId,
    dispatch: (event) =>
      dispatchChannelEvent(channels, presence, event, projectActivity, dispatchOptions),
    fetchEvents: options.fetchEvents,
    startingSequence: () => options.startingSequence() ?? null,
    onReset: () => options.onReset(),
    onDispatchFailure: (error, event) =>
      console.error("[NORVEX-RT] event could not be applied:", event.type, error),
  });
  // One store change and one redraw per frame, in arrival order, whatever the rate.
  const received = new FrameBatch<ChannelEvent>((events) => {
    for (const event of events) filler.onEvent(event);
  }, options.scheduleFlush ?? liveFrame);
  const subscription = options.subscribeToChannel(channelId);
  subscription.onReceived((message) => {
    if (isChannelEvent(message)) received.push(message);
  });
  return {
    filler,
    catchUp: () => {
      received.flush();
      filler.catchUp();
    },
    sendTyping: () => subscription.perform("typing", {}),
    close: () => {
      received.discard();
      filler.cancel();
      subscription.unsubscribe();
    },
  };
}

// The sequenced event stream of the open channel: subscribed on the cable, gaps filled through
// the events resource, every event dispatched with the channel stream's options.

import type { EventPage, Id } from "../api/types";
import type { ChannelStore } from "../state/channelStore";
import type { ProjectActivityStore } from "../state/projectActivityStore";
import type { CableSubscription } from "./CableSubscription";
import { isChannelEvent } from "./channelEvents";
import type { Clock } from "./clock";
import { dispatchChannelEvent, type DispatchOptions } from "./dispatchChannelEvent";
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
  /** Latest snapshot sequence, read at every event; 0 or null while there is none. */
  startingSequence: () => number | null | undefined;
  onReset: () => void;
  clock?: Pick<Clock, "setTimeout">;
}

export interface ChannelStream {
  readonly filler: SequenceGapFiller;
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
    startingSequence: () => options.startingSequence() ?? 0,
    onReset: () => options.onReset(),
  });
  const subscription = options.subscribeToChannel(channelId);
  subscription.onReceived((message) => {
    if (isChannelEvent(message)) filler.onEvent(message);
  });
  return {
    filler,
    sendTyping: () => subscription.perform("typing", {}),
    close: () => {
      filler.cancel();
      subscription.unsubscribe();
    },
  };
}

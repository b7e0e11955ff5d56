// The real-time layer: cable connection, live event dispatch and catch-up, presence and typing.
export { CableConnection, consoleCableLogger } from "./CableConnection";
export type {
  CableConnectionOptions,
  CableLogger,
  CableState,
  GlobalMessageListener,
} from "./CableConnection";
export { CableSubscription } from "./CableSubscription";
export type { CableReceiver } from "./CableSubscription";
export {
  CHANNEL_STREAM_CHANNEL,
  SIGNED_STREAM_CHANNEL,
  USER_STREAM_CHANNEL,
  subscriptionIdentifier,
} from "./cableProtocol";
export { webSocketFactory } from "./cableSocket";
export type { CableSocket, SocketFactory, SocketHandlers } from "./cableSocket";
export { systemClock, systemRandom } from "./clock";
export type { Clock, RandomSource, TimerHandle } from "./clock";
export { subscribeSignedStream } from "./signedStream";
export type { SignedStreamHandle, SignedStreamOptions } from "./signedStream";
export { isChannelEvent } from "./channelEvents";
export type { ChannelEvent, KnownChannelEvent } from "./channelEvents";
export { dispatchChannelEvent } from "./dispatchChannelEvent";
export type { DispatchOptions } from "./dispatchChannelEvent";
export { messagePreview } from "./messagePreview";
export { createMissingChannelFetch } from "./missingChannelFetch";
export { SequenceGapFiller, CATCH_UP_PAGE_LIMIT } from "./SequenceGapFiller";
export { openChannelStream } from "./channelStream";
export type { ChannelStream, ChannelStreamOptions } from "./channelStream";
export { openUserStream } from "./userStream";
export type { UserStream, UserStreamOptions } from "./userStream";
export {
  badgeStatusOf,
  createPresenceStore,
  presenceStatusOf,
  presenceStore,
  usePresenceStore,
  AGENT_ACTIVITY_EXPIRY_MS,
  TYPING_EXPIRY_MS,
} from "./presenceStore";
export type {
  BadgeStatus,
  CustomStatus,
  PresenceState,
  PresenceStatus,
  PresenceStore,
  TypingEntry,
} from "./presenceStore";
export { MyPresenceHandle } from "./myPresence";
export { TypingThrottle, TYPING_SIGNAL_INTERVAL_MS } from "./typingThrottle";
export { useChannelStream, useMyPresence, useTypingThrottle } from "./hooks";
export type { ChannelStreamParams } from "./hooks";

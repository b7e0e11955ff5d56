// The application's stores and the realtime context.
export {
  DELETED_CONTENT,
  channelStore,
  createChannelStore,
  selectChannel,
  selectDraftChannelIds,
  selectMessages,
  totalUnreadOf,
  useChannelStore,
} from "./channelStore";
export type { ChannelStore, ChannelStoreData, ChannelStoreState } from "./channelStore";
export { DRAFT_KEY_PREFIX, draftKey } from "./drafts";
export { authStore, createAuthStore, isAuthenticatedState, useAuthStore } from "./authStore";
export type { AuthState, AuthStore } from "./authStore";
export {
  createProjectActivityStore,
  projectActivityStore,
  useProjectActivityStore,
} from "./projectActivityStore";
export type { ProjectActivityState, ProjectActivityStore } from "./projectActivityStore";
export { groupMembers, useGroupedMembers } from "./groupMembers";
export type { MemberGroups, PresentedMember } from "./groupMembers";
export {
  RealtimeContext,
  createRealtimeContextValue,
  useOptionalRealtime,
  useRealtime,
} from "./realtimeContext";
export type { RealtimeContextValue } from "./realtimeContext";
export { browserStorage } from "./localStorage";
export type { KeyValueStorage } from "./localStorage";

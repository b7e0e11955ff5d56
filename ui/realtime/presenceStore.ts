// Who is online, away or offline, custom statuses, which actors are agents, and per channel who
// is typing or what agents are doing. Every operation gives the same result when repeated.

import { useStore } from "zustand";
import { createStore, type StoreApi } from "zustand/vanilla";
import type { Channel, Id, Message } from "../api/types";
import { showsAgentBadge } from "../api/records";
import { entryOf, withEntry, withoutEntry, type IdMap } from "../state/immutable";
import { systemClock, type Clock } from "./clock";

export const TYPING_EXPIRY_MS = 5_000;
export const AGENT_ACTIVITY_EXPIRY_MS = 120_000;

export type PresenceStatus = "online" | "away" | "offline";
export type BadgeStatus = PresenceStatus | "agent";
export type MyStatus = "online" | "away";

export interface CustomStatus {
  emoji: string;
  text: string;
}

export interface TypingEntry {
  userId: Id;
  userName: string;
  /** Milliseconds of the latest update. */
  timestamp: number;
  status?: string;
  kind: "typing" | "agent_activity";
  /** Agent activity: the note shown instead of the status text. */
  label?: string;
  missionId?: string;
  runId?: string;
}

export interface AgentActivityDetails {
  label?: string;
  missionId?: string;
  runId?: string;
}

export interface PresenceSnapshotEntry {
  userId: Id;
  status?: string;
  emoji?: string;
  text?: string;
}

export interface PresenceData {
  onlineUsers: ReadonlySet<Id>;
  awayUsers: ReadonlySet<Id>;
  customStatuses: IdMap<CustomStatus>;
  agentUserIds: ReadonlySet<Id>;
  myStatus: MyStatus;
  myCustomStatus: CustomStatus | null;
  typingUsers: IdMap<readonly TypingEntry[]>;
}

export interface PresenceActions {
  setOnline(userId: Id): void;
  setAway(userId: Id): void;
  setOffline(userId: Id): void;
  isOnline(userId: Id): boolean;
  getPresenceStatus(userId: Id): PresenceStatus;
  setCustomStatus(userId: Id, emoji: string, text: string): void;
  clearCustomStatus(userId: Id): void;
  /** Many users in one change: the server's presence snapshot. */
  applyPresenceSnapshot(users: readonly PresenceSnapshotEntry[]): void;
  setMyStatus(status: MyStatus): void;
  setMyCustomStatus(emoji: string | null | undefined, text: string | null | undefined): void;
  clearMyCustomStatus(): void;
  registerAgent(actorId: Id): void;
  registerAgentsFromChannels(channels: readonly Channel[]): void;
  registerAgentsFromMessages(messages: readonly Message[]): void;
  isAgent(actorId: Id): boolean;
  getBadgeStatus(actorId: Id, actorClass?: string | null): BadgeStatus;
  addTyping(channelId: Id, userId: Id, userName: string, status?: string): void;
  addAgentActivity(
    channelId: Id,
    agentId: Id,
    agentName: string,
    status: string | undefined,
    details: AgentActivityDetails,
  ): void;
  endAgentActivity(channelId: Id, agentId: Id, scope: { missionId?: string; runId?: string }): void;
  clearStaleTyping(): void;
}

export type PresenceState = PresenceData & PresenceActions;
export type PresenceStore = StoreApi<PresenceState>;

function withMember(set: ReadonlySet<Id>, id: Id): ReadonlySet<Id> {
  return set.has(id) ? set : new Set(set).add(id);
}

function withoutMember(set: ReadonlySet<Id>, id: Id): ReadonlySet<Id> {
  if (!set.has(id)) return set;
  const next = new Set(set);
  next.delete(id);
  return next;
}

function withMembers(set: ReadonlySet<Id>, ids: Iterable<Id>): ReadonlySet<Id> {
  let next: Set<Id> | null = null;
  for (const id of ids) {
    if (set.has(id) || next?.has(id)) continue;
    next ??= new Set(set);
    next.add(id);
  }
  return next ?? set;
}

const present = (text: string | null | undefined): text is string =>
  typeof text === "string" && text !== "";

function withCustomStatus(
  statuses: IdMap<CustomStatus>,
  userId: Id,
  emoji: string,
  text: string,
): IdMap<CustomStatus> {
  const held = entryOf(statuses, userId);
  if (held && held.emoji === emoji && held.text === text) return statuses;
  return withEntry(statuses, userId, { emoji, text });
}

function expiryOf(entry: TypingEntry): number {
  return entry.kind === "agent_activity" ? AGENT_ACTIVITY_EXPIRY_MS : TYPING_EXPIRY_MS;
}

export interface PresenceStoreDependencies {
  clock?: Pick<Clock, "now">;
}

export function createPresenceStore(dependencies: PresenceStoreDependencies = {}): PresenceStore {
  const clock = dependencies.clock ?? systemClock;

  return createStore<PresenceState>()((set, get) => {
    const change = (recipe: (state: PresenceState) => Partial<PresenceData> | null) =>
      set((state) => recipe(state) ?? state);

    /** Puts the user in the set of the status and out of the other. */
    const place = (userId: Id, status: PresenceStatus) =>
      change((state) => {
        const onlineUsers = (status === "online" ? withMember : withoutMember)(
          state.onlineUsers,
          userId,
        );
        const awayUsers = (status === "away" ? withMember : withoutMember)(state.awayUsers, userId);
        return onlineUsers === state.onlineUsers && awayUsers === state.awayUsers
          ? null
          : { onlineUsers, awayUsers };
      });

    /** Replaces the user's entry in the channel's list by `entry`, appended last. */
    const putEntry = (channelId: Id, entry: TypingEntry) =>
      change((state) => {
        const list = entryOf(state.typingUsers, channelId) ?? [];
        const next = [...list.filter((held) => held.userId !== entry.userId), entry];
        return { typingUsers: withEntry(state.typingUsers, channelId, next) };
      });

    /** Agents only ever join the set, all in one change. */
    const addAgents = (ids: readonly Id[]) =>
      change((state) => {
        const next = withMembers(state.agentUserIds, ids.filter(present));
        return next === state.agentUserIds ? null : { agentUserIds: next };
      });

    return {
      onlineUsers: new Set(),
      awayUsers: new Set(),
      customStatuses: {},
      agentUserIds: new Set(),
      myStatus: "online",
      myCustomStatus: null,
      typingUsers: {},

      setOnline(userId) {
        place(userId, "online");
      },

      setAway(userId) {
        place(userId, "away");
      },

      setOffline(userId) {
        place(userId, "offline");
      },

      isOnline(userId) {
        return get().onlineUsers.has(userId);
      },

      getPresenceStatus(userId) {
        return presenceStatusOf(get(), userId);
      },

      setCustomStatus(userId, emoji, text) {
        change((state) => {
          const next = withCustomStatus(state.customStatuses, userId, emoji, text);
          return next === state.customStatuses ? null : { customStatuses: next };
        });
      },

      clearCustomStatus(userId) {
        change((state) => {
          const next = withoutEntry(state.customStatuses, userId);
          return next === state.customStatuses ? null : { customStatuses: next };
        });
      },

      applyPresenceSnapshot(users) {
        change((state) => {
          let online: Set<Id> | null = null;
          let away: Set<Id> | null = null;
          let statuses = state.customStatuses;
          for (const user of users) {
            if (user.status === "online" || user.status === "away") {
              online ??= new Set(state.onlineUsers);
              away ??= new Set(state.awayUsers);
              (user.status === "online" ? online : away).add(user.userId);
              (user.status === "online" ? away : online).delete(user.userId);
            }
            if (present(user.emoji) || present(user.text)) {
              statuses = withCustomStatus(statuses, user.userId, user.emoji ?? "", user.text ?? "");
            }
          }
          const next: Partial<PresenceData> = {};
          if (online && !sameMembers(online, state.onlineUsers)) next.onlineUsers = online;
          if (away && !sameMembers(away, state.awayUsers)) next.awayUsers = away;
          if (statuses !== state.customStatuses) next.customStatuses = statuses;
          return Object.keys(next).length === 0 ? null : next;
        });
      },

      setMyStatus(status) {
        change((state) => (state.myStatus === status ? null : { myStatus: status }));
      },

      setMyCustomStatus(emoji, text) {
        const next =
          present(emoji) || present(text) ? { emoji: emoji ?? "", text: text ?? "" } : null;
        change((state) => {
          const held = state.myCustomStatus;
          if (
            held === next ||
            (held && next && held.emoji === next.emoji && held.text === next.text)
          ) {
            return null;
          }
          return { myCustomStatus: next };
        });
      },

      clearMyCustomStatus() {
        change((state) => (state.myCustomStatus === null ? null : { myCustomStatus: null }));
      },

      registerAgent(actorId) {
        addAgents([actorId]);
      },

      registerAgentsFromChannels(channels) {
        const ids = channels
          .filter(
            (channel) =>
              channel.channelType === "direct" &&
              present(channel.otherMemberId) &&
              present(channel.otherMemberType) &&
              channel.otherMemberType !== "User",
          )
          .map((channel) => channel.otherMemberId as Id);
        addAgents(ids);
      },

      registerAgentsFromMessages(messages) {
        const ids = messages
          .filter((message) => present(message.senderType) && message.senderType !== "User")
          .map((message) => message.senderId);
        addAgents(ids);
      },

      isAgent(actorId) {
        return get().agentUserIds.has(actorId);
      },

      getBadgeStatus(actorId, actorClass) {
        return badgeStatusOf(get(), actorId, actorClass);
      },

      addTyping(channelId, userId, userName, status) {
        putEntry(channelId, {
          userId,
          userName,
          timestamp: clock.now(),
          ...(status !== undefined ? { status } : {}),
          kind: "typing",
        });
      },

      addAgentActivity(channelId, agentId, agentName, status, details) {
        putEntry(channelId, {
          userId: agentId,
          userName: agentName,
          timestamp: clock.now(),
          ...(status !== undefined ? { status } : {}),
          kind: "agent_activity",
          label: details.label,
          missionId: details.missionId,
          runId: details.runId,
        });
      },

      endAgentActivity(channelId, agentId, { missionId, runId }) {
        change((state) => {
          const list = entryOf(state.typingUsers, channelId);
          const entry = list?.find(
            (held) => held.userId === agentId && held.kind === "agent_activity",
          );
          if (!list || !entry) return null;
          // Another mission's or run's activity of the same agent goes on.
          if (present(missionId) && present(entry.missionId) && missionId !== entry.missionId) {
            return null;
          }
          if (present(runId) && present(entry.runId) && runId !== entry.runId) return null;
          const next = list.filter((held) => held !== entry);
          return {
            typingUsers:
              next.length > 0
                ? withEntry(state.typingUsers, channelId, next)
                : withoutEntry(state.typingUsers, channelId),
          };
        });
      },

      clearStaleTyping() {
        change((state) => {
          const channels = Object.keys(state.typingUsers);
          if (channels.length === 0) return null;
          const now = clock.now();
          let changed = false;
          const next: Record<Id, readonly TypingEntry[]> = {};
          for (const channelId of channels) {
            const list = state.typingUsers[channelId];
            const kept = list.filter((entry) => now - entry.timestamp < expiryOf(entry));
            if (kept.length !== list.length) changed = true;
            if (kept.length > 0) next[channelId] = kept.length === list.length ? list : kept;
            else changed = true;
          }
          return changed ? { typingUsers: next } : null;
        });
      },
    };
  });
}

function sameMembers(a: ReadonlySet<Id>, b: ReadonlySet<Id>): boolean {
  if (a.size !== b.size) return false;
  for (const id of a) if (!b.has(id)) return false;
  return true;
}

// --- selectors ---

export function presenceStatusOf(
  state: Pick<PresenceData, "onlineUsers" | "awayUsers">,
  userId: Id,
): PresenceStatus {
  if (state.awayUsers.has(userId)) return "away";
  return state.onlineUsers.has(userId) ? "online" : "offline";
}

export function badgeStatusOf(
  state: Pick<PresenceData, "onlineUsers" | "awayUsers" | "agentUserIds">,
  actorId: Id,
  actorClass?: string | null,
): BadgeStatus {
  return showsAgentBadge(actorClass, actorId, state.agentUserIds)
    ? "agent"
    : presenceStatusOf(state, actorId);
}

/** The one presence store of the application. */
export const presenceStore = createPresenceStore();

export function usePresenceStore<T>(selector: (state: PresenceState) => T): T {
  return useStore(presenceStore, selector);
}

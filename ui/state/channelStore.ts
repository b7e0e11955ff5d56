// The single in-memory home of the conversation state: channels with their last-message
// summaries, loaded message windows, counters, read cursors, change counters and drafts.
// Every operation returns new containers for what it changed and leaves every other record
// identical; an operation that changes nothing notifies nobody.

import { useStore } from "zustand";
import { createStore, type StoreApi } from "zustand/vanilla";
import type { Channel, Id, Instant, Message } from "../api/types";
import { systemClock, type Clock } from "../realtime/clock";
import { newestWindow, threadOfChannel } from "./channelWindow";
import { draftChannelIdsOf, readDraftsFromStorage } from "./drafts";
import { browserStorage, type KeyValueStorage } from "./localStorage";
import {
  indexOfMessage,
  insertMessage,
  oldestStoredId,
  prependOlder,
  replaceMessageAt,
} from "./messageList";
import {
  entryOf,
  mergeRecord,
  replaceAt,
  shallowEqual,
  withEntry,
  withoutEntry,
  type IdMap,
} from "./immutable";

export const DELETED_CONTENT = "[deleted]";

export interface ChannelStoreData {
  channels: readonly Channel[];
  activeChannelId: Id | null;
  messages: IdMap<readonly Message[]>;
  unreadCounts: IdMap<number>;
  mentionCounts: IdMap<number>;
  readCursors: IdMap<Instant>;
  threadReplies: IdMap<readonly Message[]>;
  attachmentsVersion: IdMap<number>;
  membersVersion: IdMap<number>;
  drafts: IdMap<string>;
}

export interface ChannelStoreActions {
  setChannels(channels: readonly Channel[]): void;
  setActiveChannel(channelId: Id | null): void;
  updateChannel(channelId: Id, change: Partial<Channel>): void;
  addChannel(channel: Channel): void;
  removeChannel(channelId: Id): void;
  setMessages(channelId: Id, messages: readonly Message[]): void;
  addMessage(channelId: Id, message: Message): void;
  updateMessage(channelId: Id, messageId: Id, change: Partial<Message>): void;
  removeMessage(channelId: Id, messageId: Id): void;
  /** Takes a message out of the list outright (a discarded unsent copy, never a deletion mark). */
  discardMessage(channelId: Id, messageId: Id): void;
  /**
   * Puts an older page before the held list. With `before` (the stored message the page was asked
   * for), the page lands only while that message is still the oldest held one: a list cut or
   * replaced meanwhile would otherwise get history with a gap before it.
   */
  prependMessages(channelId: Id, older: readonly Message[], before?: Id): void;
  setUnreadCount(channelId: Id, count: number): void;
  setMentionCount(channelId: Id, count: number): void;
  clearUnreadCount(channelId: Id): void;
  totalUnreadCount(): number;
  setReadCursor(channelId: Id, instant: Instant): void;
  addThreadReply(parentId: Id, reply: Message): void;
  /** The loaded replies of a thread, oldest first (a thread view opened). */
  setThreadReplies(parentId: Id, replies: readonly Message[]): void;
  updateThreadReply(parentId: Id, messageId: Id, change: Partial<Message>): void;
  discardThreadReply(parentId: Id, messageId: Id): void;
  bumpAttachmentsVersion(channelId: Id): void;
  bumpMembersVersion(channelId: Id): void;
  setDraft(key: string, text: string): void;
  removeDraft(key: string): void;
  loadDraftsFromStorage(): void;
  draftChannelIds(): Id[];
}

export type ChannelStoreState = ChannelStoreData & ChannelStoreActions;
export type ChannelStore = StoreApi<ChannelStoreState>;

export interface ChannelStoreDependencies {
  clock?: Pick<Clock, "now">;
  storage?: KeyValueStorage;
}

const LAST_MESSAGE_KEYS = ["lastMessagePreview", "lastMessageSenderName", "lastMessageAt"] as const;

export function emptyChannelStoreData(): ChannelStoreData {
  return {
    channels: [],
    activeChannelId: null,
    messages: {},
    unreadCounts: {},
    mentionCounts: {},
    readCursors: {},
    threadReplies: {},
    attachmentsVersion: {},
    membersVersion: {},
    drafts: {},
  };
}

/** A fresh channel as given, keeping held last-message fields the new record leaves empty. */
function reconcileChannel(given: Channel, held: Channel | undefined): Channel {
  if (!held) return given;
  let channel = given;
  for (const key of LAST_MESSAGE_KEYS) {
    if (given[key] === undefined || given[key] === null) {
      if (held[key] !== undefined && held[key] !== null) {
        channel = channel === given ? { ...given } : channel;
        channel[key] = held[key];
      }
    }
  }
  // An identical reload keeps the held record, so its row does not redraw.
  return shallowEqual(channel, held) ? held : channel;
}

export function createChannelStore(dependencies: ChannelStoreDependencies = {}): ChannelStore {
  const clock = dependencies.clock ?? systemClock;
  const storage = dependencies.storage ?? browserStorage;

  // Channels cut to their newest page since they were last open. An older page landing for one
  // of them was asked before the cut: it no longer joins the kept messages and is dropped.
  const cutChannels = new Set<Id>();

  /** Opening `openId`: every other channel keeps its newest page, and only its threads stay. */
  const keepOnlyOpen = (state: ChannelStoreData, openId: Id): Partial<ChannelStoreData> => {
    let messages = state.messages;
    for (const [channelId, list] of Object.entries(state.messages)) {
      if (channelId === openId) continue;
      const kept = newestWindow(list);
      if (kept !== list) {
        messages = withEntry(messages, channelId, kept);
        cutChannels.add(channelId);
      }
    }
    let threadReplies = state.threadReplies;
    const open = entryOf(state.messages, openId);
    for (const [parentId, replies] of Object.entries(state.threadReplies)) {
      if (!threadOfChannel(parentId, replies, openId, open)) {
        threadReplies = withoutEntry(threadReplies, parentId);
      }
    }
    return { messages, threadReplies };
  };

  return createStore<ChannelStoreState>()((set, get) => {
    /** Applies a change computed from the current state; `null` means nothing changed. */
    const change = (recipe: (state: ChannelStoreState) => Partial<ChannelStoreData> | null) =>
      set((state) => recipe(state) ?? state);

    const changeList = (channelId: Id, recipe: (list: readonly Message[]) => readonly Message[]) =>
      change((state) => {
        const list = entryOf(state.messages, channelId);
        if (!list) return null;
        const next = recipe(list);
        return next === list ? null : { messages: withEntry(state.messages, channelId, next) };
      });

    /** Thread lists exist only once a thread view has loaded them. */
    const changeReplies = (
      parentId: Id,
      recipe: (list: readonly Message[]) => readonly Message[],
    ) =>
      change((state) => {
        const list = entryOf(state.threadReplies, parentId);
        if (!list) return null;
        const next = recipe(list);
        return next === list
          ? null
          : { threadReplies: withEntry(state.threadReplies, parentId, next) };
      });

    const changeMessage = (channelId: Id, messageId: Id, recipe: (message: Message) => Message) =>
      changeList(channelId, (list) => {
        const index = indexOfMessage(list, messageId);
        if (index < 0) return list;
        const next = recipe(list[index]);
        return next === list[index] ? list : replaceMessageAt(list, index, next);
      });

    const changeCounter = (
      field: "unreadCounts" | "mentionCounts" | "attachmentsVersion" | "membersVersion",
      channelId: Id,
      value: (current: number | undefined) => number,
    ) =>
      change((state) => {
        const next = withEntry(state[field], channelId, value(entryOf(state[field], channelId)));
        return next === state[field] ? null : { [field]: next };
      });

    return {
      ...emptyChannelStoreData(),

      setChannels(channels) {
        change((state) => {
          const held = new Map(state.channels.map((channel) => [channel.id, channel]));
          const next = channels.map((channel) => reconcileChannel(channel, held.get(channel.id)));
          const same =
            next.length === state.channels.length &&
            next.every((channel, index) => channel === state.channels[index]);
          return same ? null : { channels: next };
        });
      },

      setActiveChannel(channelId) {
        change((state) => {
          if (state.activeChannelId === channelId) return null;
          // Closing a page without opening another (a remount, another section) cuts nothing.
          if (!channelId) return { activeChannelId: null };
          cutChannels.delete(channelId);
          return { activeChannelId: channelId, ...keepOnlyOpen(state, channelId) };
        });
      },

      updateChannel(channelId, partial) {
        change((state) => {
          const index = state.channels.findIndex((channel) => channel.id === channelId);
          if (index < 0) return null;
          const merged = mergeRecord(state.channels[index], partial);
          return merged === state.channels[index]
            ? null
            : { channels: replaceAt(state.channels, index, merged) };
        });
      },

      addChannel(channel) {
        // Added by id: a conversation the server answers again (an existing direct
        // conversation started anew) refreshes its row instead of adding a second one.
        change((state) => {
          const index = state.channels.findIndex((held) => held.id === channel.id);
          if (index < 0) return { channels: [channel, ...state.channels] };
          const merged = mergeRecord(state.channels[index], channel);
          return merged === state.channels[index]
            ? null
            : { channels: replaceAt(state.channels, index, merged) };
        });
      },

      removeChannel(channelId) {
        change((state) => {
          const next = state.channels.filter((channel) => channel.id !== channelId);
          return next.length === state.channels.length ? null : { channels: next };
        });
      },

      setMessages(channelId, messages) {
        change((state) => {
          const next = withEntry(state.messages, channelId, messages);
          return next === state.messages ? null : { messages: next };
        });
      },

      addMessage(channelId, message) {
        change((state) => {
          const list = entryOf(state.messages, channelId) ?? [];
          const next = insertMessage(list, message);
          return next === list ? null : { messages: withEntry(state.messages, channelId, next) };
        });
      },

      updateMessage(channelId, messageId, partial) {
        changeMessage(channelId, messageId, (message) => mergeRecord(message, partial));
      },

      removeMessage(channelId, messageId) {
        const deletedAt = new Date(clock.now()).toISOString();
        changeMessage(channelId, messageId, (message) => ({
          ...message,
          content: DELETED_CONTENT,
          deletedAt,
        }));
      },

      discardMessage(channelId, messageId) {
        changeList(channelId, (list) => {
          const index = indexOfMessage(list, messageId);
          return index < 0 ? list : list.toSpliced(index, 1);
        });
      },

      prependMessages(channelId, older, before) {
        if (cutChannels.has(channelId)) return;
        change((state) => {
          const list = entryOf(state.messages, channelId);
          if (before !== undefined && oldestStoredId(list) !== before) return null;
          const next = prependOlder(list, older);
          return next === list ? null : { messages: withEntry(state.messages, channelId, next) };
        });
      },

      setUnreadCount(channelId, count) {
        changeCounter("unreadCounts", channelId, () => count);
      },

      setMentionCount(channelId, count) {
        changeCounter("mentionCounts", channelId, () => count);
      },

      clearUnreadCount(channelId) {
        change((state) => {
          const unreadCounts = withoutEntry(state.unreadCounts, channelId);
          const mentionCounts = withoutEntry(state.mentionCounts, channelId);
          if (unreadCounts === state.unreadCounts && mentionCounts === state.mentionCounts) {
            return null;
          }
          return { unreadCounts, mentionCounts };
        });
      },

      totalUnreadCount() {
        return totalUnreadOf(get());
      },

      setReadCursor(channelId, instant) {
        change((state) => {
          const next = withEntry(state.readCursors, channelId, instant);
          return next === state.readCursors ? null : { readCursors: next };
        });
      },

      addThreadReply(parentId, reply) {
        changeReplies(parentId, (replies) => insertMessage(replies, reply));
      },

      setThreadReplies(parentId, replies) {
        change((state) => {
          const next = withEntry(state.threadReplies, parentId, replies);
          return next === state.threadReplies ? null : { threadReplies: next };
        });
      },

      updateThreadReply(parentId, messageId, partial) {
        changeReplies(parentId, (replies) => {
          const index = indexOfMessage(replies, messageId);
          if (index < 0) return replies;
          const merged = mergeRecord(replies[index], partial);
          return merged === replies[index] ? replies : replaceMessageAt(replies, index, merged);
        });
      },

      discardThreadReply(parentId, messageId) {
        changeReplies(parentId, (replies) => {
          const index = indexOfMessage(replies, messageId);
          return index < 0 ? replies : replies.toSpliced(index, 1);
        });
      },

      bumpAttachmentsVersion(channelId) {
        changeCounter("attachmentsVersion", channelId, (current) => (current ?? 0) + 1);
      },

      bumpMembersVersion(channelId) {
        changeCounter("membersVersion", channelId, (current) => (current ?? 0) + 1);
      },

      setDraft(key, text) {
        // Only non-blank drafts are held; a blank one is no draft at all.
        if (text.trim() === "") {
          get().removeDraft(key);
          return;
        }
        change((state) => {
          const next = withEntry(state.drafts, key, text);
          return next === state.drafts ? null : { drafts: next };
        });
      },

      removeDraft(key) {
        change((state) => {
          const next = withoutEntry(state.drafts, key);
          return next === state.drafts ? null : { drafts: next };
        });
      },

      loadDraftsFromStorage() {
        change(() => ({ drafts: readDraftsFromStorage(storage) }));
      },

      draftChannelIds() {
        return selectDraftChannelIds(get());
      },
    };
  });
}

// --- selectors (pure, usable with the hook) ---

export function totalUnreadOf(state: Pick<ChannelStoreData, "unreadCounts">): number {
  let total = 0;
  for (const count of Object.values(state.unreadCounts)) total += count;
  return total;
}

const draftIdsCache = new WeakMap<IdMap<string>, Id[]>();

/** Memoised by the drafts map, so a view selecting it redraws only when drafts change. */
export function selectDraftChannelIds(state: Pick<ChannelStoreData, "drafts">): Id[] {
  let ids = draftIdsCache.get(state.drafts);
  if (!ids) {
    ids = draftChannelIdsOf(state.drafts);
    draftIdsCache.set(state.drafts, ids);
  }
  return ids;
}

const NO_MESSAGES: readonly Message[] = [];

export function selectMessages(state: ChannelStoreData, channelId: Id | null | undefined) {
  return (channelId && entryOf(state.messages, channelId)) || NO_MESSAGES;
}

export function selectChannel(state: ChannelStoreData, channelId: Id | null | undefined) {
  return channelId ? state.channels.find((channel) => channel.id === channelId) : undefined;
}

/** The one store of the application. */
export const channelStore = createChannelStore();

export function useChannelStore<T>(selector: (state: ChannelStoreState) => T): T {
  return useStore(channelStore, selector);
}

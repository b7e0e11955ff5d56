// The read side of an open channel, free of React: the snapshot, the newest page, older pages and
// the mark-read decision. The hook feeds it the API, the stores and its own page state.
import type { ChannelSnapshot, Id, Instant, Message, MessagePage } from "../../api/types";
import { entryOf } from "../../state/immutable";
import type { ChannelStore } from "../../state/channelStore";
import { isTemporaryId, mergeNewestPage, oldestStoredId } from "../../state/messageList";

export const PAGE_SIZE = 50;

export interface ReadPathApi {
  show(channelId: Id): Promise<ChannelSnapshot>;
  messages(channelId: Id, query?: { before?: Id; limit?: number }): Promise<MessagePage>;
  markRead(channelId: Id, messageId: Id): Promise<void>;
}

export interface ReadPathDeps {
  api: ReadPathApi;
  channels: ChannelStore;
  registerAgentsFromMessages?: (messages: readonly Message[]) => void;
}

export interface SnapshotResult {
  hasMore: boolean;
  lastReadMessageId: Id | null;
  eventsSeq: number | null;
}

/** The channel's first page and read marker; `null` when the server did not answer. */
export async function loadSnapshot(
  deps: ReadPathDeps,
  channelId: Id,
): Promise<SnapshotResult | null> {
  let snapshot: ChannelSnapshot;
  try {
    snapshot = await deps.api.show(channelId);
  } catch {
    return null;
  }
  const store = deps.channels.getState();
  const messages = snapshot.messages ?? [];
  // Merged, not replaced: a channel opened again keeps its unsent copies and live arrivals.
  const merged = mergeNewestPage(store.messages[channelId], messages, Boolean(snapshot.hasMore));
  store.setMessages(channelId, merged);
  if (snapshot.channel && !store.channels.some((held) => held.id === snapshot.channel!.id)) {
    store.addChannel(snapshot.channel);
  }
  deps.registerAgentsFromMessages?.(messages.filter((m) => m.senderType !== "User"));
  return {
    // Older pages still held: there may be more before them; the next older load tells.
    hasMore: keptOlder(merged, messages) || Boolean(snapshot.hasMore),
    lastReadMessageId: snapshot.lastReadMessageId ?? null,
    eventsSeq: typeof snapshot.eventsSeq === "number" ? snapshot.eventsSeq : null,
  };
}

export interface ReloadResult {
  /** The page's has-more flag when the held window now starts with the page, else `null`. */
  hasMore: boolean | null;
}

/**
 * Merges the newest page into the held window (older pages, live arrivals and unsent copies
 * stay); `null` on failure.
 */
export async function reloadNewest(
  deps: ReadPathDeps,
  channelId: Id,
): Promise<ReloadResult | null> {
  let page: MessagePage;
  try {
    page = await deps.api.messages(channelId, { limit: PAGE_SIZE });
  } catch {
    return null;
  }
  // Re-read at answer time: live events may have changed the list while the page was fetched.
  const store = deps.channels.getState();
  const fresh = page.messages ?? [];
  const merged = mergeNewestPage(store.messages[channelId], fresh, Boolean(page.hasMore));
  store.setMessages(channelId, merged);
  return { hasMore: keptOlder(merged, fresh) ? null : Boolean(page.hasMore) };
}

/** Whether the merged window still holds stored messages older than the fetched page. */
function keptOlder(merged: readonly Message[], page: readonly Message[]): boolean {
  if (page.length === 0) return false;
  const oldest = oldestStoredId(merged);
  return oldest !== undefined && oldest !== page[0].id;
}

/**
 * Prepends the page before the oldest stored message (an unsent copy has no place on the server
 * to page from); `null` when nothing was (or could be) asked.
 */
export async function loadOlder(deps: ReadPathDeps, channelId: Id): Promise<boolean | null> {
  const before = oldestStoredId(deps.channels.getState().messages[channelId]);
  if (before === undefined) return null;
  try {
    const page = await deps.api.messages(channelId, { before, limit: PAGE_SIZE });
    deps.channels.getState().prependMessages(channelId, page.messages ?? [], before);
    return Boolean(page.hasMore);
  } catch {
    return null;
  }
}

export interface MarkReadInputs {
  messages: readonly Message[];
  documentHasFocus: boolean;
  isMissionChannel: boolean;
  atBottom: boolean;
  activeTab: string;
  lastMarkedId: Id | null;
}

/** The message id to mark read now, or `null` when nothing is due. */
export function messageToMarkRead(inputs: MarkReadInputs): Id | null {
  if (inputs.messages.length === 0 || !inputs.documentHasFocus) return null;
  if (!inputs.isMissionChannel && !(inputs.atBottom && inputs.activeTab === "messages")) {
    return null;
  }
  const newest = inputs.messages[inputs.messages.length - 1];
  if (!newest.id || isTemporaryId(newest.id)) return null;
  return newest.id === inputs.lastMarkedId ? null : newest.id;
}

/** The server is told a channel's read place at most this often; the newest place always goes. */
export const MARK_READ_SPACING_MS = 1_000;

/** Per API and channel: the read place waiting for the end of the spacing, if any. */
const spacedMarks = new WeakMap<ReadPathApi, Map<Id, { newest: Id | null }>>();

/**
 * Clears the counters at once and tells the server; a refused mark-read changes nothing. A reader
 * at the end of a busy channel reads every arriving message: the first is told at once, those
 * that come within the spacing after it are told as one (the newest) when it ends.
 *
 * The read place moves to `readAt` (the marked message's instant, which the server takes as the
 * new read place): the counts the server sends for that message before the mark reaches it carry
 * the older read place and are stale, so the channel being read does not flash an unread badge.
 */
export function markRead(deps: ReadPathDeps, channelId: Id, messageId: Id, readAt: Instant): void {
  const store = deps.channels.getState();
  store.clearUnreadCount(channelId);
  const cursor = entryOf(store.readCursors, channelId);
  if (cursor === undefined || cursor < readAt) store.setReadCursor(channelId, readAt);
  const { api } = deps;
  const waiting = spacedMarks.get(api) ?? new Map<Id, { newest: Id | null }>();
  spacedMarks.set(api, waiting);
  const open = waiting.get(channelId);
  if (open) {
    open.newest = messageId;
    return;
  }
  const slot = { newest: null as Id | null };
  const tell = (id: Id) => {
    api.markRead(channelId, id).catch(() => undefined);
    setTimeout(() => {
      const newest = slot.newest;
      slot.newest = null;
      if (newest === null) waiting.delete(channelId);
      else tell(newest);
    }, MARK_READ_SPACING_MS);
  };
  waiting.set(channelId, slot);
  tell(messageId);
}

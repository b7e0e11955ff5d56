// The write side of an open channel, free of React: optimistic sends with retry and discard,
// edits, deletions, reactions, pins, block answers, membership preferences and thread replies.
// Every handler re-reads the store when its answer arrives, never a list it held before.
import type {
  ActiveProjectAnswer,
  Id,
  JsonObject,
  Message,
  MessagePage,
  NotificationPreference,
} from "../../api/types";
import type {
  BlockInteraction,
  MessagePageQuery,
  OutgoingMessage,
} from "../../api/resources/channels";
import type { ChannelStore } from "../../state/channelStore";
import type { ProjectActivityStore } from "../../state/projectActivityStore";
import { isTemporaryId, mergeNewestPage } from "../../state/messageList";

export interface WritePathApi {
  messages(channelId: Id, query?: MessagePageQuery): Promise<MessagePage>;
  sendMessage(channelId: Id, message: OutgoingMessage): Promise<Message>;
  updateMessage(channelId: Id, messageId: Id, content: string): Promise<void>;
  deleteMessage(channelId: Id, messageId: Id): Promise<void>;
  addReaction(channelId: Id, messageId: Id, emoji: string): Promise<void>;
  removeReaction(channelId: Id, messageId: Id, emoji: string): Promise<void>;
  pinMessage(channelId: Id, messageId: Id): Promise<void>;
  unpinMessage(channelId: Id, messageId: Id): Promise<void>;
  messageInteraction(channelId: Id, messageId: Id, interaction: BlockInteraction): Promise<void>;
  updateMembership(
    channelId: Id,
    preference: NotificationPreference,
  ): Promise<{ notificationPreference: NotificationPreference }>;
  toggleFavorite(channelId: Id): Promise<{ isFavorite: boolean }>;
  leave(channelId: Id): Promise<void>;
  activeProject(channelId: Id): Promise<ActiveProjectAnswer>;
}

/** Who is sending: the optimistic copy carries it until the server's copy replaces it. */
export interface Sender {
  id: Id;
  name: string;
  avatarUrl?: string | null;
  actorType?: string | null;
  avatarColor?: string | null;
}

export interface WritePathDeps {
  api: WritePathApi;
  channels: ChannelStore;
  now?: () => number;
  newClientId?: () => string;
  log?: Pick<Console, "error">;
}

/** A version 4 UUID from the platform's generator, else the random-digit template. */
export function randomClientId(): string {
  const crypto = globalThis.crypto;
  if (crypto && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".replace(/[xy]/g, (c) => {
    const digit = Math.floor(Math.random() * 16);
    return (c === "x" ? digit : (digit & 0x3) | 0x8).toString(16);
  });
}

let lastTempStamp = 0;
/** "temp-" and the time in ms, never the same twice (two sends in one millisecond stay apart). */
function temporaryId(now: number): Id {
  lastTempStamp = Math.max(now, lastTempStamp + 1);
  return `temp-${lastTempStamp}`;
}

export { isTemporaryId };

function optimisticMessage(
  channelId: Id,
  sender: Sender,
  text: string,
  attachmentIds: readonly Id[] | undefined,
  parentId: Id | undefined,
  deps: WritePathDeps,
): Message {
  const now = (deps.now ?? Date.now)();
  return {
    id: temporaryId(now),
    channelId,
    ...(parentId ? { parentId } : {}),
    senderId: sender.id,
    senderName: sender.name,
    senderType: "User",
    senderAvatarUrl: sender.avatarUrl ?? null,
    senderActorType: sender.actorType ?? null,
    senderAvatarColor: sender.avatarColor ?? null,
    content: text,
    messageType: "text",
    threadRepliesCount: 0,
    mentionedActorIds: [],
    mentionedDocumentIds: [],
    reactions: [],
    attachments: [],
    createdAt: new Date(now).toISOString(),
    sendStatus: "pending",
    clientId: (deps.newClientId ?? randomClientId)(),
    ...(attachmentIds && attachmentIds.length > 0
      ? { metadata: { pendingAttachmentIds: [...attachmentIds] } }
      : {}),
  };
}

function pendingAttachmentIdsOf(message: Message): Id[] | undefined {
  const ids = (message.metadata as JsonObject | null | undefined)?.pendingAttachmentIds;
  return Array.isArray(ids) ? ids.filter((id): id is Id => typeof id === "string") : undefined;
}

/** Where a message lives: the channel's main list, or its parent's thread. */
interface Place {
  read(): readonly Message[] | undefined;
  add(message: Message): void;
  update(messageId: Id, change: Partial<Message>): void;
  remove(messageId: Id): void;
}

function mainList(deps: WritePathDeps, channelId: Id): Place {
  const store = () => deps.channels.getState();
  return {
    read: () => store().messages[channelId],
    add: (message) => store().addMessage(channelId, message),
    update: (messageId, change) => store().updateMessage(channelId, messageId, change),
    remove: (messageId) => store().discardMessage(channelId, messageId),
  };
}

function threadList(deps: WritePathDeps, parentId: Id): Place {
  const store = () => deps.channels.getState();
  return {
    read: () => store().threadReplies[parentId],
    add: (message) => store().addThreadReply(parentId, message),
    update: (messageId, change) => store().updateThreadReply(parentId, messageId, change),
    remove: (messageId) => store().discardThreadReply(parentId, messageId),
  };
}

/** POSTs a held optimistic copy; the answer replaces it, a failure marks it "failed". */
async function deliver(
  deps: WritePathDeps,
  place: Place,
  channelId: Id,
  copy: Message,
): Promise<boolean> {
  try {
    const answer = await deps.api.sendMessage(channelId, {
      content: copy.content,
      parentId: copy.parentId ?? undefined,
      attachmentIds: pendingAttachmentIdsOf(copy),
      clientId: copy.clientId ?? undefined,
    });
    // The live copy may have come first and dropped ours by client id: then this changes nothing.
    place.remove(copy.id);
    if (answer && typeof answer === "object" && answer.id) place.add(answer);
    return true;
  } catch (error) {
    place.update(copy.id, { sendStatus: "failed" });
    deps.log?.error("[ChannelPage] Failed to send message:", error);
    return false;
  }
}

/** Optimistic send: the copy shows at once; resolves true once the server has stored it. */
export function sendMessage(
  deps: WritePathDeps,
  channelId: Id,
  sender: Sender,
  text: string,
  attachmentIds?: readonly Id[],
): Promise<boolean> {
  const copy = optimisticMessage(channelId, sender, text, attachmentIds, undefined, deps);
  const place = mainList(deps, channelId);
  place.add(copy);
  return deliver(deps, place, channelId, copy);
}

/** A reply in a thread: optimistic in the parent's loaded replies, sent with its parent id. */
export function sendReply(
  deps: WritePathDeps,
  channelId: Id,
  parentId: Id,
  sender: Sender,
  text: string,
  attachmentIds?: readonly Id[],
): Promise<boolean> {
  const copy = optimisticMessage(channelId, sender, text, attachmentIds, parentId, deps);
  const place = threadList(deps, parentId);
  place.add(copy);
  // The parent's reply counter follows the live event of the stored reply.
  return deliver(deps, place, channelId, copy);
}

/** Sends a failed copy again with its content, attachments and client id; its temp id stays. */
export function retrySend(
  deps: WritePathDeps,
  channelId: Id,
  messageId: Id,
  parentId?: Id,
): Promise<boolean> {
  const place = parentId ? threadList(deps, parentId) : mainList(deps, channelId);
  const held = place.read()?.find((message) => message.id === messageId);
  if (!held || held.sendStatus !== "failed") return Promise.resolve(false);
  place.update(messageId, { sendStatus: "pending" });
  return deliver(deps, place, channelId, { ...held, sendStatus: "pending" });
}

/** Removes a failed copy outright (it was never stored, so there is nothing to mark deleted). */
export function discardSend(
  deps: WritePathDeps,
  channelId: Id,
  messageId: Id,
  parentId?: Id,
): void {
  const place = parentId ? threadList(deps, parentId) : mainList(deps, channelId);
  const held = place.read()?.find((message) => message.id === messageId);
  if (!held || !isTemporaryId(held.id)) return;
  place.remove(messageId);
}

/** Local at once; a refusal reloads the newest page, which brings the server's text back. */
export async function editMessage(
  deps: WritePathDeps,
  channelId: Id,
  messageId: Id,
  text: string,
): Promise<boolean> {
  const editedAt = new Date((deps.now ?? Date.now)()).toISOString();
  deps.channels.getState().updateMessage(channelId, messageId, { content: text, editedAt });
  try {
    await deps.api.updateMessage(channelId, messageId, text);
    return true;
  } catch {
    try {
      const page = await deps.api.messages(channelId);
      const store = deps.channels.getState();
      store.setMessages(channelId, mergeNewestPage(store.messages[channelId], page.messages ?? []));
    } catch {
      // Unreachable server: the next reload brings the server's text.
    }
    return false;
  }
}

/** Marked deleted at once; a refusal is not undone (the server's copy follows on reload). */
export async function deleteMessage(
  deps: WritePathDeps,
  channelId: Id,
  messageId: Id,
): Promise<boolean> {
  deps.channels.getState().removeMessage(channelId, messageId);
  try {
    await deps.api.deleteMessage(channelId, messageId);
    return true;
  } catch {
    return false;
  }
}

/** The live reaction events change the store; this only asks the server. */
export async function toggleReaction(
  deps: WritePathDeps,
  channelId: Id,
  messageId: Id,
  emoji: string,
  currentUserId: Id,
): Promise<boolean> {
  const held = deps.channels.getState().messages[channelId]?.find((m) => m.id === messageId);
  const mine = held?.reactions?.some(
    (reaction) => reaction.emoji === emoji && reaction.actorIds?.includes(currentUserId),
  );
  try {
    if (mine) await deps.api.removeReaction(channelId, messageId, emoji);
    else await deps.api.addReaction(channelId, messageId, emoji);
    return true;
  } catch {
    return false;
  }
}

/** Flipped at once; a refusal flips that one message back (later changes to others stay). */
export async function togglePin(
  deps: WritePathDeps,
  channelId: Id,
  messageId: Id,
  pinnedNow: boolean,
): Promise<boolean> {
  deps.channels.getState().updateMessage(channelId, messageId, { pinned: !pinnedNow });
  try {
    if (pinnedNow) await deps.api.unpinMessage(channelId, messageId);
    else await deps.api.pinMessage(channelId, messageId);
    return true;
  } catch {
    deps.channels.getState().updateMessage(channelId, messageId, { pinned: pinnedNow });
    return false;
  }
}

/** An answered form or button: the server records it and the prompt leaves the list. */
export async function answerBlock(
  deps: WritePathDeps,
  channelId: Id,
  messageId: Id,
  interaction: BlockInteraction,
): Promise<boolean> {
  try {
    await deps.api.messageInteraction(channelId, messageId, interaction);
  } catch {
    return false;
  }
  deps.channels.getState().removeMessage(channelId, messageId);
  return true;
}

export async function setNotificationPreference(
  deps: WritePathDeps,
  channelId: Id,
  preference: NotificationPreference,
): Promise<boolean> {
  try {
    const answer = await deps.api.updateMembership(channelId, preference);
    deps.channels.getState().updateChannel(channelId, {
      notificationPreference: answer?.notificationPreference ?? preference,
    });
    return true;
  } catch {
    return false;
  }
}

export async function toggleFavorite(deps: WritePathDeps, channelId: Id): Promise<boolean> {
  try {
    const answer = await deps.api.toggleFavorite(channelId);
    if (typeof answer?.isFavorite === "boolean") {
      deps.channels.getState().updateChannel(channelId, { isFavorite: answer.isFavorite });
    }
    return true;
  } catch {
    return false;
  }
}

export async function leaveChannel(deps: WritePathDeps, channelId: Id): Promise<boolean> {
  try {
    await deps.api.leave(channelId);
    return true;
  } catch {
    return false;
  }
}

/** The channel's active project into the project store (cleared when it has none). */
export async function fetchActiveProject(
  deps: WritePathDeps,
  projects: ProjectActivityStore,
  channelId: Id,
): Promise<void> {
  try {
    const answer = await deps.api.activeProject(channelId);
    if (answer?.project) {
      projects.getState().setActivity(channelId, answer.project, answer.tickets ?? []);
    } else {
      projects.getState().clearActivity(channelId);
    }
  } catch (error) {
    (deps.log ?? console).error("[ChannelPage] Failed to fetch active project:", error);
  }
}

/** A message's replies, oldest first, merged with replies already held (pending ones stay). */
export async function loadThread(
  deps: WritePathDeps,
  channelId: Id,
  parentId: Id,
): Promise<boolean> {
  try {
    const page = await deps.api.messages(channelId, { parentId, limit: 100 });
    const store = deps.channels.getState();
    store.setThreadReplies(
      parentId,
      mergeNewestPage(store.threadReplies[parentId], page.messages ?? []),
    );
    return true;
  } catch {
    return false;
  }
}

// One set of rules for every live event of both streams: each event becomes store operations on
// the channel store, the presence store and (channel streams only) the project activity store.
// Events naming records the stores do not hold change nothing.

import { isFinishedProjectStatus, isHiddenFromUser } from "../api/records";
import type { Channel, Id, Message, Project, Ticket } from "../api/types";
import type { ChannelStore, ChannelStoreState } from "../state/channelStore";
import { entryOf } from "../state/immutable";
import type { ProjectActivityStore } from "../state/projectActivityStore";
import { numberField, objectField, textField, type ChannelEvent } from "./channelEvents";
import { systemClock, type Clock } from "./clock";
import { messagePreview } from "./messagePreview";
import { applyPresenceEvent } from "./presenceEvents";
import type { PresenceStore } from "./presenceStore";
import { withReactionAdded, withReactionRemoved } from "./reactions";

/** A finished project stays on show this long before its channel's activity is cleared. */
export const FINISHED_PROJECT_LINGER_MS = 3_000;

export interface DispatchOptions {
  /** The open channel, for events that do not name one. */
  channelId?: Id;
  /** The signed-in user: messages addressed to someone else are not shown. */
  currentUserId?: Id;
  applyReactions?: boolean;
  routeThreadReplies?: boolean;
  bumpAttachmentsVersion?: boolean;
  bumpMembersVersion?: boolean;
  /** Asked for a channel an event named with unread messages while the store lacks it. */
  onMissingChannel?: (channelId: Id) => void;
  /** Replies whose parent counter this stream already raised: absorbs catch-up replays. */
  countedReplyIds?: Set<Id>;
  /** For the delayed clearing of a finished project. */
  clock?: Pick<Clock, "setTimeout">;
}

function asMessage(value: unknown): Message | undefined {
  const message = objectField(value);
  return message && textField(message.id) ? (message as Message) : undefined;
}

function isHeld(state: ChannelStoreState, channelId: Id): boolean {
  return state.channels.some((channel) => channel.id === channelId);
}

function heldMessage(state: ChannelStoreState, channelId: Id, messageId: Id): Message | undefined {
  const list = entryOf(state.messages, channelId);
  if (!list) return undefined;
  for (let index = list.length - 1; index >= 0; index -= 1) {
    if (list[index].id === messageId) return list[index];
  }
  return undefined;
}

/** A later event never moves a channel's last-message fields back to an older message. */
function isNotOlderThanLast(state: ChannelStoreState, channelId: Id, createdAt: string): boolean {
  const channel = state.channels.find((held) => held.id === channelId);
  const last = channel?.lastMessageAt ? Date.parse(channel.lastMessageAt) : Number.NaN;
  const time = Date.parse(createdAt);
  return Number.isNaN(last) || Number.isNaN(time) || time >= last;
}

function isStaleReadState(state: ChannelStoreState, channelId: Id, lastReadAt: unknown): boolean {
  const cursor = entryOf(state.readCursors, channelId);
  return typeof lastReadAt === "string" && cursor !== undefined && lastReadAt < cursor;
}

function newMessage(
  channels: ChannelStore,
  presence: PresenceStore,
  message: Message,
  event: ChannelEvent,
  options: DispatchOptions,
): void {
  if (textField(message.senderType) && message.senderType !== "User") {
    presence.getState().registerAgent(message.senderId);
  }
  if (isHiddenFromUser(message, options.currentUserId)) return;
  const channelId = textField(message.channelId) ?? textField(event.channelId) ?? options.channelId;
  if (!channelId) return;
  const store = channels.getState();
  const parentId = textField(message.parentId);

  if (options.routeThreadReplies && parentId) {
    const parent = heldMessage(store, channelId, parentId);
    const counted = options.countedReplyIds;
    if (parent && !counted?.has(message.id)) {
      counted?.add(message.id);
      store.updateMessage(channelId, parentId, {
        threadRepliesCount: (parent.threadRepliesCount ?? 0) + 1,
      });
    }
    store.addThreadReply(parentId, message);
  } else {
    store.addMessage(channelId, message);
    if (options.bumpAttachmentsVersion && (message.attachments?.length ?? 0) > 0) {
      store.bumpAttachmentsVersion(channelId);
    }
  }

  if (!parentId && isNotOlderThanLast(channels.getState(), channelId, message.createdAt)) {
    store.updateChannel(channelId, {
      lastMessageAt: message.createdAt,
      lastMessagePreview: messagePreview(message.content),
      lastMessageSenderName: message.senderName,
    });
  }
}

function unreadUpdate(channels: ChannelStore, event: ChannelEvent, options: DispatchOptions) {
  const channelId = textField(event.channelId);
  if (!channelId) return;
  const store = channels.getState();
  const count = numberField(event.count);
  const mentions = numberField(event.mentions);

  if (!isStaleReadState(store, channelId, event.lastReadAt)) {
    if (count !== undefined) store.setUnreadCount(channelId, count);
    if (mentions !== undefined) store.setMentionCount(channelId, mentions);
  }
  const lastMessage = objectField(event.lastMessage);
  if (lastMessage) {
    const change: Partial<Channel> = {};
    if (lastMessage.at !== undefined) change.lastMessageAt = lastMessage.at as string | null;
    if (lastMessage.preview !== undefined) {
      change.lastMessagePreview = lastMessage.preview as string | null;
    }
    if (lastMessage.senderName !== undefined) {
      change.lastMessageSenderName = lastMessage.senderName as string | null;
    }
    store.updateChannel(channelId, change);
  }
  if (typeof event.muted === "boolean") {
    const channel = channels.getState().channels.find((held) => held.id === channelId);
    if (channel && (channel.notificationPreference === "muted") !== event.muted) {
      store.updateChannel(channelId, {
        notificationPreference: event.muted ? "muted" : "all_messages",
      });
    }
  }
  if (options.onMissingChannel && (count ?? 0) > 0 && !isHeld(channels.getState(), channelId)) {
    options.onMissingChannel(channelId);
  }
}

function readStateUpdate(channels: ChannelStore, event: ChannelEvent) {
  const channelId = textField(event.channelId);
  if (!channelId) return;
  const store = channels.getState();
  if (isStaleReadState(store, channelId, event.lastReadAt)) return;
  const lastReadAt = textField(event.lastReadAt);
  const count = numberField(event.count);
  const mentions = numberField(event.mentions);
  if (lastReadAt) store.setReadCursor(channelId, lastReadAt);
  if (count !== undefined) store.setUnreadCount(channelId, count);
  if (mentions !== undefined) store.setMentionCount(channelId, mentions);
}

function activityUpdate(
  activityStore: ProjectActivityStore,
  channelId: Id,
  event: ChannelEvent,
  options: DispatchOptions,
) {
  const activity = objectField(event.activity);
  const projectId = textField(activity?.projectId);
  if (!activity || !projectId) return;
  const project: Project = {
    id: projectId,
    label: typeof activity.projectLabel === "string" ? activity.projectLabel : "",
    status: typeof activity.projectStatus === "string" ? activity.projectStatus : "",
    progress: (objectField(activity.progress) as Project["progress"]) ?? null,
  };
  const tickets = Array.isArray(activity.tickets) ? (activity.tickets as Ticket[]) : [];
  activityStore.getState().setActivity(channelId, project, tickets);

  if (isFinishedProjectStatus(project.status)) {
    const clock = options.clock ?? systemClock;
    clock.setTimeout(() => {
      // A project started meanwhile in the same channel must not be cleared with the old one.
      const current = entryOf(activityStore.getState().projects, channelId);
      if (current?.id === projectId) activityStore.getState().clearActivity(channelId);
    }, FINISHED_PROJECT_LINGER_MS);
  }
}

function reaction(
  channels: ChannelStore,
  event: ChannelEvent,
  change: typeof withReactionAdded,
): void {
  const channelId = textField(event.channelId);
  const messageId = textField(event.messageId);
  const emoji = textField(event.emoji);
  const actorId = textField(event.actorId);
  if (!channelId || !messageId || !emoji || !actorId) return;
  const store = channels.getState();
  const message = heldMessage(store, channelId, messageId);
  if (!message) return;
  const reactions = message.reactions ?? [];
  const next = change(reactions, emoji, actorId);
  if (next !== reactions) store.updateMessage(channelId, messageId, { reactions: [...next] });
}

/** Applies one event of either stream. Unknown types are ignored. */
export function dispatchChannelEvent(
  channels: ChannelStore,
  presence: PresenceStore,
  event: ChannelEvent,
  projectActivity?: ProjectActivityStore,
  options: DispatchOptions = {},
): void {
  const store = channels.getState();
  const ownChannel = textField(event.channelId);
  const channelOrOption = ownChannel ?? options.channelId;

  switch (event.type) {
    case "new_message": {
      const message = asMessage(event.message);
      if (message) newMessage(channels, presence, message, event, options);
      return;
    }
    case "message_updated": {
      const message = asMessage(event.message);
      const channelId = textField(message?.channelId);
      if (message && channelId) store.updateMessage(channelId, message.id, message);
      return;
    }
    case "message_deleted": {
      const messageId = textField(event.messageId);
      if (ownChannel && messageId) store.removeMessage(ownChannel, messageId);
      return;
    }
    case "typing": {
      const userId = textField(event.userId);
      if (!channelOrOption || !userId) return;
      presence
        .getState()
        .addTyping(
          channelOrOption,
          userId,
          typeof event.userName === "string" ? event.userName : "",
          textField(event.status),
        );
      return;
    }
    case "agent_activity": {
      const agentId = textField(event.agentId);
      const agentName = textField(event.agentName);
      if (!channelOrOption || !agentId || !agentName) return;
      presence
        .getState()
        .addAgentActivity(channelOrOption, agentId, agentName, textField(event.status), {
          label: textField(event.note),
          missionId: textField(event.missionId),
          runId: textField(event.runId),
        });
      return;
    }
    case "agent_activity_end": {
      const agentId = textField(event.agentId);
      if (!channelOrOption || !agentId) return;
      presence.getState().endAgentActivity(channelOrOption, agentId, {
        missionId: textField(event.missionId),
        runId: textField(event.runId),
      });
      return;
    }
    case "reaction_added":
    case "reaction_removed":
      if (options.applyReactions === false) return;
      reaction(
        channels,
        event,
        event.type === "reaction_added" ? withReactionAdded : withReactionRemoved,
      );
      return;
    case "presence_update":
    case "status_update":
    case "presence_snapshot":
      applyPresenceEvent(presence.getState(), event);
      return;
    case "unread_update":
      unreadUpdate(channels, event, options);
      return;
    case "read_state_update":
      readStateUpdate(channels, event);
      return;
    case "channel_added": {
      const channel = objectField(event.channel) as Channel | undefined;
      if (!channel || !textField(channel.id)) return;
      if (!isHeld(store, channel.id)) store.addChannel(channel);
      const unread = numberField(event.unreadCount);
      if (unread !== undefined && unread > 0) store.setUnreadCount(channel.id, unread);
      presence.getState().registerAgentsFromChannels([channel]);
      return;
    }
    case "channel_updated": {
      const change = objectField(event.channel) as Partial<Channel> | undefined;
      const channelId = ownChannel ?? textField(change?.id);
      if (channelId && change) store.updateChannel(channelId, change);
      return;
    }
    case "channel_archived":
    case "channel_removed":
      if (ownChannel) store.removeChannel(ownChannel);
      return;
    case "message_pinned":
    case "message_unpinned": {
      const messageId = textField(event.messageId);
      if (ownChannel && messageId) {
        store.updateMessage(ownChannel, messageId, { pinned: event.type === "message_pinned" });
      }
      return;
    }
    case "member_joined":
    case "member_left":
      if (options.bumpMembersVersion && channelOrOption) store.bumpMembersVersion(channelOrOption);
      return;
    case "activity_update":
      if (projectActivity && channelOrOption) {
        activityUpdate(projectActivity, channelOrOption, event, options);
      }
      return;
  }
}

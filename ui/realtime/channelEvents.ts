// Live events of the user stream and the channel streams. They come off the network, so the
// dispatcher reads every key through these guards instead of trusting the declared shapes.

import type { Channel, Id, Instant, Message, SequencedEvent, Ticket } from "../api/types";

/** Any event: a `type`, on channel streams a `seq`, and the keys of its type. */
export type ChannelEvent = SequencedEvent;

/** The documented shapes, for producers and tests; the dispatcher does not rely on them. */
export type KnownChannelEvent =
  | { type: "new_message" | "message_updated"; seq?: number; message: Message }
  | { type: "message_deleted"; seq?: number; channelId: Id; messageId: Id }
  | { type: "typing"; seq?: number; channelId?: Id; userId: Id; userName: string; status?: string }
  | {
      type: "agent_activity";
      seq?: number;
      channelId?: Id;
      agentId: Id;
      agentName: string;
      status?: string;
      note?: string;
      missionId?: string;
      runId?: string;
    }
  | {
      type: "agent_activity_end";
      seq?: number;
      channelId?: Id;
      agentId: Id;
      missionId?: string;
      runId?: string;
    }
  | {
      type: "reaction_added" | "reaction_removed";
      seq?: number;
      channelId: Id;
      messageId: Id;
      emoji: string;
      actorId: Id;
    }
  | { type: "presence_update"; userId: Id; status: string }
  | { type: "status_update"; userId: Id; emoji?: string | null; text?: string | null }
  | {
      type: "presence_snapshot";
      users: Array<{ userId: Id; status?: string; emoji?: string | null; text?: string | null }>;
    }
  | {
      type: "unread_update";
      channelId: Id;
      count?: number;
      mentions?: number;
      lastReadAt?: Instant;
      lastMessage?: { at?: Instant; preview?: string; senderName?: string };
      muted?: boolean;
      notification?: unknown;
    }
  | {
      type: "read_state_update";
      channelId: Id;
      lastReadAt?: Instant;
      count?: number;
      mentions?: number;
    }
  | { type: "channel_added"; channel: Channel; unreadCount?: number }
  | { type: "channel_updated"; channelId: Id; channel: Partial<Channel> }
  | { type: "channel_archived" | "channel_removed"; channelId: Id }
  | { type: "message_pinned" | "message_unpinned"; seq?: number; channelId: Id; messageId: Id }
  | { type: "member_joined" | "member_left"; seq?: number; channelId?: Id }
  | {
      type: "activity_update";
      seq?: number;
      channelId?: Id;
      activity: {
        projectId: Id;
        projectLabel: string;
        projectStatus: string;
        progress?: { done: number; total: number } | null;
        tickets?: Ticket[] | null;
      };
    };

export function isChannelEvent(value: unknown): value is ChannelEvent {
  return (
    typeof value === "object" &&
    value !== null &&
    !Array.isArray(value) &&
    typeof (value as { type?: unknown }).type === "string"
  );
}

/** A non-empty text, else undefined. */
export function textField(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

export function numberField(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

export function objectField(value: unknown): Record<string, unknown> | undefined {
  return typeof value === "object" && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : undefined;
}

/** The event's sequence number when it carries a usable one (a number above 0). */
export function sequenceOf(event: ChannelEvent): number | undefined {
  const seq = numberField(event.seq);
  return seq !== undefined && seq > 0 ? seq : undefined;
}

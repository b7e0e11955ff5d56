// What a mission channel's view is given besides the mission stream: the system prompts still
// addressed to the user, and the channel's messages as stand-in events while the stream has none.
import { isHiddenFromUser } from "../../api/records";
import type { Id, Message } from "../../api/types";

/** One message shown as a mission event. */
export interface MissionFallbackEvent {
  type: "message";
  /** "mirror-" and the message id. */
  seq: string;
  message: string;
  role: "assistant" | "user";
  at: string;
  /** The sender's name, absent for the agent's own responses. */
  by?: string;
}

const blockKind = (block: unknown): unknown =>
  block && typeof block === "object" ? (block as { type?: unknown }).type : undefined;

/** System messages with a "mention_invite" block, not deleted, for everyone or for this user. */
export function missionSystemPrompts(messages: readonly Message[], currentUserId: Id): Message[] {
  return messages.filter(
    (message) =>
      message.messageType === "system" &&
      !message.deletedAt &&
      (message.blocks ?? []).some((block) => blockKind(block) === "mention_invite") &&
      !isHiddenFromUser(message, currentUserId),
  );
}

export function missionFallbackEvents(messages: readonly Message[]): MissionFallbackEvent[] {
  const events: MissionFallbackEvent[] = [];
  for (const message of messages) {
    if (message.deletedAt || message.messageType === "system") continue;
    if (!message.content || message.content.trim() === "") continue;
    const fromAgent = message.messageType === "agent_response";
    events.push({
      type: "message",
      seq: `mirror-${message.id}`,
      message: message.content,
      role: fromAgent ? "assistant" : "user",
      at: message.createdAt,
      ...(fromAgent ? {} : { by: message.senderName }),
    });
  }
  return events;
}

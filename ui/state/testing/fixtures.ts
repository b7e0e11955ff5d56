// Small records for tests: only what the record types require, plus the overrides.

import type { Channel, Message } from "../../api/types";

export const USER_ID = "00000000-0000-4000-8000-0000000000a1";
export const OTHER_USER_ID = "00000000-0000-4000-8000-0000000000a2";
export const AGENT_ID = "00000000-0000-4000-8000-0000000000b1";

let sequence = 0;

export function makeMessage(overrides: Partial<Message> = {}): Message {
  sequence += 1;
  return {
    id: `m-${sequence}`,
    channelId: "c1",
    senderId: OTHER_USER_ID,
    senderName: "Alice",
    senderType: "User",
    content: `message ${sequence}`,
    messageType: "text",
    createdAt: "2024-05-01T08:00:00.000Z",
    threadRepliesCount: 0,
    reactions: [],
    attachments: [],
    ...overrides,
  };
}

export function makeChannel(overrides: Partial<Channel> = {}): Channel {
  sequence += 1;
  return { id: `c-${sequence}`, name: `channel-${sequence}`, channelType: "public", ...overrides };
}

/** "2024-05-01T08:00:SS.000Z" for a number of seconds after eight o'clock. */
export function at(seconds: number): string {
  return new Date(Date.UTC(2024, 4, 1, 8, 0, seconds)).toISOString();
}

// @vitest-environment node
//
// Real-time data layer benchmark: the store's hot path and the event dispatcher. Run from the
// repository root:
//
//   ui/node_modules/.bin/vitest bench --run --config ui/vite.config.ts bench/realtime.bench.ts
//
// Figures are printed in microseconds per operation; the bench entries below repeat the same
// work for vitest's own statistics.
import { loadavg } from "node:os";
import { bench, describe } from "vitest";
import type { Channel, Message } from "../ui/api/types";
import type { ChannelEvent } from "../ui/realtime/channelEvents";
import { dispatchChannelEvent, type DispatchOptions } from "../ui/realtime/dispatchChannelEvent";
import { createPresenceStore } from "../ui/realtime/presenceStore";
import { createChannelStore, type ChannelStore } from "../ui/state/channelStore";
import { createProjectActivityStore } from "../ui/state/projectActivityStore";

const BASE_TIME = Date.UTC(2024, 4, 1, 8, 0, 0);
const instant = (offsetMs: number) => new Date(BASE_TIME + offsetMs).toISOString();

function message(channelId: string, index: number, overrides: Partial<Message> = {}): Message {
  return {
    id: `${channelId}-m${index}`,
    channelId,
    senderId: `user-${index % 40}`,
    senderName: `Person ${index % 40}`,
    senderType: index % 9 === 0 ? "Agents::Agent" : "User",
    content: `Message ${index}: **status** update for @[Person ${index % 40}](0a-${index % 40}) with a few more words`,
    messageType: "text",
    createdAt: instant(index * 1_000),
    threadRepliesCount: 0,
    reactions: index % 5 === 0 ? [{ emoji: "👍", count: 1, actorIds: ["user-1"] }] : [],
    attachments: [],
    ...overrides,
  };
}

function history(channelId: string, count: number): Message[] {
  return Array.from({ length: count }, (_, index) => message(channelId, index));
}

/** A signed-in workspace: 200 channels, 20 of them with 1,000 loaded messages, three views listening. */
function populatedStore(): ChannelStore {
  const store = createChannelStore();
  const channels: Channel[] = Array.from({ length: 200 }, (_, index) => ({
    id: `ch${index}`,
    name: `channel-${index}`,
    channelType: index < 30 ? "direct" : "public",
  }));
  store.getState().setChannels(channels);
  for (let index = 0; index < 20; index += 1) {
    store.getState().setMessages(`ch${index}`, history(`ch${index}`, 1_000));
  }
  // Views select their slice; each is told after every change.
  store.subscribe((state) => void state.messages.ch0);
  store.subscribe((state) => void state.channels.length);
  store.subscribe((state) => void state.unreadCounts);
  return store;
}

function mixedEvents(count: number): ChannelEvent[] {
  const events: ChannelEvent[] = [];
  for (let index = 0; index < count; index += 1) {
    const channelId = `ch${index % 20}`;
    const target = `${channelId}-m${900 + (index % 100)}`;
    const kind = index % 20;
    if (kind < 8) {
      events.push({
        type: "new_message",
        seq: index + 1,
        message: message(channelId, 1_000 + index),
      });
    } else if (kind < 11) {
      events.push({ type: "typing", channelId, userId: `user-${index % 40}`, userName: "Someone" });
    } else if (kind < 13) {
      events.push({
        type: "reaction_added",
        channelId,
        messageId: target,
        emoji: "🎉",
        actorId: `user-${index % 7}`,
      });
    } else if (kind === 13) {
      events.push({
        type: "reaction_removed",
        channelId,
        messageId: target,
        emoji: "🎉",
        actorId: `user-${(index + 3) % 7}`,
      });
    } else if (kind < 16) {
      events.push({
        type: "unread_update",
        channelId: `ch${index % 200}`,
        count: index % 6,
        mentions: index % 2,
        lastMessage: { at: instant(index), preview: "hello", senderName: "Ann" },
      });
    } else if (kind === 16) {
      events.push({
        type: "message_updated",
        message: message(channelId, 900 + (index % 100), { content: `edited ${index}` }),
      });
    } else if (kind === 17) {
      events.push({
        type: "read_state_update",
        channelId,
        lastReadAt: instant(index),
        count: 0,
        mentions: 0,
      });
    } else {
      events.push({
        type: "presence_update",
        userId: `user-${index % 40}`,
        status: index % 3 === 0 ? "away" : "online",
      });
    }
  }
  return events;
}

// --- addMessage of a live message into a channel holding 10,000 messages ---

const TEN_THOUSAND = history("big", 10_000);
const LIVE = message("big", 10_000);
const OPTIMISTIC = message("big", 9_998, {
  id: "temp-1",
  clientId: "k-1",
  createdAt: instant(10_005_000),
});
const WITH_OPTIMISTIC = [...TEN_THOUSAND.slice(0, 9_999), OPTIMISTIC];
const SERVER_COPY = message("big", 10_001, { clientId: "k-1" });

function timeAddMessage(base: Message[], added: Message, rounds: number): number {
  const store = createChannelStore();
  let total = 0;
  for (let round = 0; round < rounds; round += 1) {
    store.getState().setMessages("big", base);
    const start = performance.now();
    store.getState().addMessage("big", added);
    total += performance.now() - start;
  }
  return (total * 1_000) / rounds;
}

function timeDispatch(events: ChannelEvent[]): number {
  const channels = populatedStore();
  const presence = createPresenceStore();
  const projects = createProjectActivityStore();
  const options: DispatchOptions = {
    routeThreadReplies: true,
    bumpAttachmentsVersion: true,
    bumpMembersVersion: true,
    countedReplyIds: new Set(),
  };
  const start = performance.now();
  for (const event of events) dispatchChannelEvent(channels, presence, event, projects, options);
  return ((performance.now() - start) * 1_000) / events.length;
}

const EVENTS = mixedEvents(10_000);
// Warm the engine once so the figures describe steady state.
timeAddMessage(TEN_THOUSAND, LIVE, 200);
timeDispatch(EVENTS);

const load = loadavg()
  .map((value) => value.toFixed(1))
  .join(" ");
console.log(`\nReal-time data layer, microseconds per operation (load average ${load}):`);
const figures: Array<[string, number]> = [
  ["addMessage, live message into 10,000 held", timeAddMessage(TEN_THOUSAND, LIVE, 2_000)],
  [
    "addMessage, server copy replacing its optimistic copy among 10,000",
    timeAddMessage(WITH_OPTIMISTIC, SERVER_COPY, 2_000),
  ],
  ["dispatchChannelEvent, 10,000 mixed events into a populated store", timeDispatch(EVENTS)],
];
for (const [name, micros] of figures) {
  console.log(`  ${micros.toFixed(micros < 10 ? 2 : 1).padStart(8)} µs  ${name}`);
}
console.log("");

describe("real-time data layer", () => {
  const store = createChannelStore();
  bench("addMessage: live message into 10,000 held", () => {
    store.getState().setMessages("big", TEN_THOUSAND);
    store.getState().addMessage("big", LIVE);
  });
  bench(
    "dispatch 10,000 mixed events into a populated store",
    () => {
      timeDispatch(EVENTS);
    },
    { iterations: 5 },
  );
});

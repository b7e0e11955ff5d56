// @vitest-environment node
//
// Channel data path benchmark: what a focus or reconnection reload costs now that it merges
// the newest page into the held window instead of replacing it, and the optimistic send's two
// store writes. Run from the repository root:
//
//   ui/node_modules/.bin/vitest bench --run --config ui/vite.config.ts bench/channel_data.bench.ts
//
// Prints microseconds per operation for 500, 2,000 and 10,000 held messages.
import { bench, describe } from "vitest";
import type { Message } from "../ui/api/types";
import { createChannelStore } from "../ui/state/channelStore";
import { insertMessage, mergeNewestPage } from "../ui/state/messageList";

const BASE = Date.UTC(2026, 0, 5, 8, 0, 0);
const message = (index: number, overrides: Partial<Message> = {}): Message => ({
  id: `m${index}`,
  channelId: "c1",
  senderId: `u${index % 30}`,
  senderName: `Person ${index % 30}`,
  senderType: "User",
  content: `Message ${index} with **some** text and a mention @[Léa](0a-${index % 30})`,
  messageType: "text",
  createdAt: new Date(BASE + index * 1_000).toISOString(),
  threadRepliesCount: index % 7,
  reactions:
    index % 4 === 0 ? [{ emoji: "👍", count: 2, actorIds: ["u1", "u2"] }] : [],
  attachments: [],
  ...overrides,
});

function figures(held: number) {
  const window = Array.from({ length: held }, (_, i) => message(i));
  // The server's newest page: the last 50, two of them edited, one arrived since.
  const page = [
    ...window
      .slice(held - 49)
      .map((m, i) => (i % 25 === 0 ? { ...m, content: "édité" } : { ...m })),
    message(held),
  ];
  const pending = {
    ...message(held + 1, { id: "temp-1", clientId: "k1" }),
    sendStatus: "pending" as const,
  };
  const withPending = [...window, pending];
  const rounds = 200;
  const started = performance.now();
  for (let i = 0; i < rounds; i += 1) mergeNewestPage(withPending, page, true);
  const merge = ((performance.now() - started) * 1_000) / rounds;

  const store = createChannelStore();
  store.getState().setMessages("c1", window);
  const sendStart = performance.now();
  for (let i = 0; i < rounds; i += 1) {
    store
      .getState()
      .addMessage(
        "c1",
        message(held + 10 + i, { id: `temp-${i}`, clientId: `k${i}` }),
      );
    store
      .getState()
      .addMessage(
        "c1",
        message(held + 10 + i, { id: `s${i}`, clientId: `k${i}` }),
      );
  }
  const send = ((performance.now() - sendStart) * 1_000) / rounds;
  return { merge, send };
}

console.log("\nChannel data path (µs per operation):");
for (const held of [500, 2_000, 10_000]) {
  const { merge, send } = figures(held);
  console.log(
    `  ${String(held).padStart(6)} held: reload merge ${merge.toFixed(1).padStart(8)}   optimistic send + server copy ${send.toFixed(1).padStart(8)}`,
  );
}
console.log("");

describe("channel data path", () => {
  const window = Array.from({ length: 10_000 }, (_, i) => message(i));
  const page = window.slice(9_950).map((m) => ({ ...m }));
  bench("merge the newest page into 10,000 held messages", () => {
    mergeNewestPage(window, page, true);
  });
  bench("insert a live message after 10,000 held", () => {
    insertMessage(window, message(10_001));
  });
});

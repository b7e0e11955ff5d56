// @vitest-environment node
//
// Channel message list benchmark, measured in WebKitGTK (the engine the desktop shell embeds) on
// the real list and the real channel store. Run from the repository root:
//
//   ui/node_modules/.bin/vitest bench --run --config ui/vite.config.ts bench/channel.bench.ts
//
// Prints: first page render, prepend of an older page into 2,000 loaded messages (with the drift
// of the row being read), live message (received on the channel stream) to its row in the DOM and
// to the frame that paints it with 100, 2,000 and 10,000 loaded (p50/p99), DOM elements per
// loaded message, the longest main-thread task, frame gaps > 50 ms and message-to-paint times
// while 50 messages a second arrive, and DOM size and web process memory (PSS) before and after
// 60 s at 20 messages a second.
import { loadavg } from "node:os";
import { bench } from "vitest";
import { runChannelBench } from "../ui/channel/list/bench/runBenchPage";
import { locateEngineTools } from "../ui/channel/markup/engine/webkitEngine";
import { messageRows, RowModel } from "../ui/channel/list/messageRows";
import { createChannelStore } from "../ui/state/channelStore";

const tools = locateEngineTools();
if (typeof tools === "string") {
  console.log(`WebKitGTK figures skipped: ${tools}`);
} else {
  const result = await runChannelBench(tools);
  if (result.error) throw new Error(result.error);
  const load = loadavg()
    .map((value) => value.toFixed(1))
    .join(" ");
  console.log(`\nChannel message list in WebKitGTK (load average ${load}):`);
  for (const figure of result.figures) {
    console.log(
      // An infinite figure (a row that left the DOM) comes back from the page as null.
      `  ${(figure.value === null ? "∞" : figure.value.toFixed(2)).padStart(9)} ${figure.unit.padEnd(8)} ${figure.name}`,
    );
  }
  console.log("");
}

// Node side, for comparison across machines: the rows the list draws, built whole (an older page,
// a reload) and kept up to date for one live message.
const now = Date.now();
const messages = Array.from({ length: 10_000 }, (_, i) => ({
  id: `m${i}`,
  channelId: "c",
  senderId: `u${i % 3}`,
  senderName: "x",
  senderType: "User",
  content: "x",
  messageType: "text",
  createdAt: new Date(now - (10_000 - i) * 60_000).toISOString(),
  threadRepliesCount: 0,
  reactions: [],
  attachments: [],
}));
bench("rows of 10,000 messages", () => {
  messageRows(messages, "m9000");
});

const store = createChannelStore();
store.getState().setMessages("c", messages);
const model = new RowModel(null);
model.sync(store.getState().messages.c);
let live = 0;
bench("one live message into 10,000: store and rows", () => {
  live += 1;
  store.getState().addMessage("c", {
    ...messages[0],
    id: `live${live}`,
    createdAt: new Date(now + live).toISOString(),
  });
  model.sync(store.getState().messages.c);
});

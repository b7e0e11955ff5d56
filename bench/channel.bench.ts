// @vitest-environment node
//
// Channel message list benchmark, measured in WebKitGTK (the engine the desktop shell embeds) on
// the real list and the real channel store. Run from the repository root:
//
//   ui/node_modules/.bin/vitest bench --run --config ui/vite.config.ts bench/channel.bench.ts
//
// Prints: first page render, prepend of an older page into 2,000 loaded messages (with the drift
// of the row being read), live message to row in the DOM with 10,000 loaded (p50/p99), DOM
// elements per loaded message, and the longest frame gap while 50 messages a second arrive.
import { loadavg } from "node:os";
import { bench } from "vitest";
import { runChannelBench } from "../ui/channel/list/bench/runBenchPage";
import { locateEngineTools } from "../ui/channel/markup/engine/webkitEngine";
import { messageRows } from "../ui/channel/list/messageRows";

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
      `  ${figure.value.toFixed(2).padStart(9)} ${figure.unit.padEnd(8)} ${figure.name}`,
    );
  }
  console.log("");
}

// Node side, for comparison across machines: the row preparation the list runs on every change.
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

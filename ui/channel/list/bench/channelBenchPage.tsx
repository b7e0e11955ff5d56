// Page loaded by the channel list benchmark in WebKitGTK: mounts the real message list on the
// real channel store, then times what a reader feels, and publishes the figures on window.
import "../../../styles.css";
import { createRoot } from "react-dom/client";
import type { Message } from "../../../api/types";
import { channelStore, useChannelStore } from "../../../state/channelStore";
import { generateMessageTexts } from "../../markup/engine/benchCorpus";
import { MessageList } from "../MessageList";

export type ChannelBenchFigure = { name: string; value: number; unit: string };

declare global {
  interface Window {
    __channelBenchReport?: { figures: ChannelBenchFigure[]; error?: string };
  }
}

const CHANNEL = "bench-channel";
const ME = "me";
const SENDERS = ["u1", "u2", "u3", "agent"];
const texts = generateMessageTexts(12_000);
let serial = 0;

function makeMessage(at: number): Message {
  serial += 1;
  const sender = SENDERS[serial % SENDERS.length];
  return {
    id: `m-${String(serial).padStart(6, "0")}`,
    channelId: CHANNEL,
    senderId: sender,
    senderName: sender === "agent" ? "Aria" : `Personne ${sender}`,
    senderType: sender === "agent" ? "Agent" : "User",
    content: texts[serial % texts.length],
    messageType: "text",
    createdAt: new Date(at).toISOString(),
    threadRepliesCount: serial % 17 === 0 ? 2 : 0,
    reactions: serial % 5 === 0 ? [{ emoji: "👍", count: 2, actorIds: [ME, "u1"] }] : [],
    attachments: [],
  };
}

/** `count` messages a minute apart, ending now. */
function history(count: number): Message[] {
  const now = Date.now();
  return Array.from({ length: count }, (_, i) => makeMessage(now - (count - i) * 60_000));
}

function Harness() {
  const messages = useChannelStore((s) => s.messages[CHANNEL] ?? []);
  return (
    <MessageList
      messages={messages}
      hasMore
      isLoadingMore={false}
      onLoadMore={() => undefined}
      currentUserId={ME}
      lastReadMessageId={null}
      onReact={() => undefined}
      onPin={() => undefined}
      onEdit={() => undefined}
      onDelete={() => undefined}
    />
  );
}

const frame = () =>
  new Promise<number>((resolve) => requestAnimationFrame(() => resolve(performance.now())));
const frames = async (n: number) => {
  for (let i = 0; i < n; i += 1) await frame();
};
const root = createRoot(document.getElementById("root")!);
const scroller = () => document.querySelector<HTMLElement>("[data-virtuoso-scroller]")!;

/** Frames until `done` holds (at most about two seconds). */
async function until(done: () => boolean) {
  for (let i = 0; i < 120 && !done(); i += 1) await frame();
  if (!done()) throw new Error("the list did not draw its rows");
}

/** Mounts a fresh list on `messages`; the time until its rows are drawn and painted. */
async function mountWith(messages: Message[]): Promise<number> {
  root.render(<></>);
  await frames(2);
  channelStore.getState().setMessages(CHANNEL, []);
  const start = performance.now();
  channelStore.getState().setMessages(CHANNEL, messages);
  root.render(<Harness key={serial} />);
  await until(() => document.querySelector("[data-message-id]") !== null);
  await frame();
  return performance.now() - start;
}

/** Resolves when a row for `id` is in the DOM; the time it took from `start`. */
function rowAppears(id: string, start: number): Promise<number> {
  return new Promise((resolve) => {
    const found = () => document.querySelector(`[data-message-id="${id}"]`);
    const observer = new MutationObserver(() => {
      if (found()) {
        observer.disconnect();
        resolve(performance.now() - start);
      }
    });
    observer.observe(document.getElementById("root")!, { childList: true, subtree: true });
  });
}

const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

async function run(): Promise<ChannelBenchFigure[]> {
  const figures: ChannelBenchFigure[] = [];

  const firstRuns: number[] = [];
  for (let i = 0; i < 5; i += 1) firstRuns.push(await mountWith(history(50)));
  figures.push({
    name: "first page (50) to painted frame, median of 5",
    value: percentile(firstRuns, 50),
    unit: "ms",
  });

  // Prepend a page of 50 into 2,000, scrolled a little above the bottom: time and drift.
  const prependRuns: number[] = [];
  let worstDrift = 0;
  await mountWith(history(2_000));
  for (let i = 0; i < 5; i += 1) {
    scroller().scrollTop -= 400;
    await frames(3);
    const anchor = scroller().querySelector<HTMLElement>("[data-message-id]")!;
    const id = anchor.dataset.messageId!;
    const before = anchor.getBoundingClientRect().top;
    const held = channelStore.getState().messages[CHANNEL]!;
    const oldest = Date.parse(held[0].createdAt);
    const older = Array.from({ length: 50 }, (_, k) => makeMessage(oldest - (50 - k) * 60_000));
    const start = performance.now();
    channelStore.getState().prependMessages(CHANNEL, older);
    await frames(2);
    prependRuns.push(performance.now() - start);
    const after = document.querySelector(`[data-message-id="${id}"]`)?.getBoundingClientRect().top;
    worstDrift = Math.max(worstDrift, after === undefined ? Infinity : Math.abs(after - before));
  }
  figures.push({
    name: "prepend 50 into 2,000, to painted frame, median of 5",
    value: percentile(prependRuns, 50),
    unit: "ms",
  });
  figures.push({
    name: "reading row drift after prepend (worst of 5)",
    value: worstDrift,
    unit: "px",
  });

  // Live message into 10,000 at the bottom: event to row in the DOM.
  await mountWith(history(10_000));
  scroller().scrollTop = scroller().scrollHeight;
  await frames(3);
  const live: number[] = [];
  for (let i = 0; i < 200; i += 1) {
    const message = makeMessage(Date.now());
    const start = performance.now();
    const seen = rowAppears(message.id, start);
    channelStore.getState().addMessage(CHANNEL, message);
    live.push(await seen);
    await frame();
  }
  figures.push({
    name: "live message to row in DOM, 10,000 loaded, p50",
    value: percentile(live, 50),
    unit: "ms",
  });
  figures.push({
    name: "live message to row in DOM, 10,000 loaded, p99",
    value: percentile(live, 99),
    unit: "ms",
  });

  const loaded = channelStore.getState().messages[CHANNEL]!.length;
  const nodes = document.getElementById("root")!.getElementsByTagName("*").length;
  const rows = document.querySelectorAll("[data-message-id]").length;
  figures.push({
    name: `DOM elements per loaded message (${loaded} loaded, ${rows} rows drawn)`,
    value: nodes / loaded,
    unit: "elements",
  });
  figures.push({
    name: "DOM elements per drawn row",
    value: nodes / Math.max(1, rows),
    unit: "elements",
  });

  // 50 messages a second for 5 s: the longest gap between frames and the longest single task.
  let longestFrame = 0;
  let longestTask = 0;
  let last = performance.now();
  let watching = true;
  const watch = () => {
    const now = performance.now();
    longestFrame = Math.max(longestFrame, now - last);
    last = now;
    if (watching) requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
  await new Promise<void>((resolve) => {
    let sent = 0;
    const timer = window.setInterval(() => {
      const start = performance.now();
      channelStore.getState().addMessage(CHANNEL, makeMessage(Date.now()));
      longestTask = Math.max(longestTask, performance.now() - start);
      sent += 1;
      if (sent === 250) {
        window.clearInterval(timer);
        resolve();
      }
    }, 20);
  });
  await frames(3);
  watching = false;
  figures.push({
    name: "50 messages/s for 5 s: longest gap between frames",
    value: longestFrame,
    unit: "ms",
  });
  figures.push({
    name: "50 messages/s for 5 s: longest store update + dispatch",
    value: longestTask,
    unit: "ms",
  });
  return figures;
}

run().then(
  (figures) => {
    window.__channelBenchReport = { figures };
  },
  (error: unknown) => {
    window.__channelBenchReport = { figures: [], error: String(error) };
  },
);

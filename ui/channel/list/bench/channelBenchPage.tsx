// Page loaded by the channel list benchmark in WebKitGTK: mounts the real message list on the
// real channel store, feeds live events through the real channel stream (gap filler, dispatcher,
// store), then times what a reader feels and publishes the figures on window. Times run from the
// moment the event is received to the frame that shows its row, not to a store update.
import "../../../styles.css";
import { createRoot } from "react-dom/client";
import type { Message } from "../../../api/types";
import { CableSubscription, type CableReceiver } from "../../../realtime/CableSubscription";
import { openChannelStream } from "../../../realtime/channelStream";
import { presenceStore } from "../../../realtime/presenceStore";
import { channelStore, selectMessages, useChannelStore } from "../../../state/channelStore";
import { projectActivityStore } from "../../../state/projectActivityStore";
import { generateMessageTexts } from "../../markup/engine/benchCorpus";
import { MessageList } from "../MessageList";

export type ChannelBenchFigure = { name: string; value: number; unit: string };

declare global {
  interface Window {
    __channelBenchReport?: { figures: ChannelBenchFigure[]; error?: string };
    /** A point where the runner samples the web process (memory) before the page goes on. */
    __channelBenchCheckpoint?: string;
    __channelBenchResume?: string;
  }
}

const CHANNEL = "bench-channel";
const ME = "me";
const SENDERS = ["u1", "u2", "u3", "agent"];
const texts = generateMessageTexts(12_000);
let serial = 0;
let sequence = 0;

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

// The channel stream as the page opens it, on a subscription this page feeds by hand.
const receivers: CableReceiver[] = [];
const subscription = new CableSubscription(
  {
    addReceiver: (_identifier, receiver) => {
      receivers.push(receiver);
      return true;
    },
    removeReceiver: () => undefined,
    release: () => undefined,
    perform: () => undefined,
    onConfirmed: () => () => undefined,
  },
  "bench",
);
openChannelStream({
  channelId: CHANNEL,
  currentUserId: ME,
  subscribeToChannel: () => subscription,
  fetchEvents: () => Promise.resolve({ events: [], hasMore: false, resetRequired: false }),
  channels: channelStore,
  presence: presenceStore,
  projectActivity: projectActivityStore,
  startingSequence: () => null,
  onReset: () => undefined,
});

/** A "new_message" event arriving on the cable, as the socket hands it over. */
function receiveLive(message: Message) {
  sequence += 1;
  const event = JSON.parse(JSON.stringify({ type: "new_message", seq: sequence, message }));
  for (const receiver of receivers) receiver(event);
}

// Stable across renders, as the channel page's are: new callbacks at every render would have every
// drawn row render again for each live message, a cost the app does not have.
const nothing = () => undefined;

function Harness() {
  const messages = useChannelStore((s) => selectMessages(s, CHANNEL));
  return (
    <MessageList
      messages={messages}
      hasMore
      isLoadingMore={false}
      onLoadMore={nothing}
      currentUserId={ME}
      lastReadMessageId={null}
      onReact={nothing}
      onPin={nothing}
      onEdit={nothing}
      onDelete={nothing}
    />
  );
}

const frame = () =>
  new Promise<number>((resolve) => requestAnimationFrame(() => resolve(performance.now())));
const frames = async (n: number) => {
  for (let i = 0; i < n; i += 1) await frame();
};
/** Resolves after the next frame has been rendered: a task queued from inside the frame. */
const painted = () =>
  new Promise<number>((resolve) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve(performance.now());
      channel.port2.postMessage(null);
    }),
  );
const root = createRoot(document.getElementById("root")!);
const scroller = () => document.querySelector<HTMLElement>("[data-virtuoso-scroller]")!;

/** Moves the view as the reader's wheel does: the wheel event first, then the scroll. */
function readerScrollsTo(top: number) {
  const view = scroller();
  view.dispatchEvent(new WheelEvent("wheel", { deltaY: top - view.scrollTop, bubbles: true }));
  view.scrollTop = top;
}
const elementCount = () => document.getElementById("root")!.getElementsByTagName("*").length;
const drawnRows = () => document.querySelectorAll("[data-message-id]").length;

/** Frames until `done` holds (at most about two seconds). */
async function until(done: () => boolean) {
  for (let i = 0; i < 120 && !done(); i += 1) await frame();
  if (!done()) throw new Error("the list did not draw its rows");
}

/** Lets the runner sample the web process, then goes on. */
async function checkpoint(name: string) {
  window.__channelBenchCheckpoint = name;
  while (window.__channelBenchResume !== name) await new Promise((r) => setTimeout(r, 50));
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
  return (await painted()) - start;
}

/** What the page is doing, for the runner's message when something never finishes. */
let phase = "start";

/** Resolves when a row for `id` is in the DOM: when that was, and when that frame was painted. */
function rowShown(id: string): Promise<{ inDom: number; painted: number }> {
  return new Promise((resolve, reject) => {
    const view = scroller();
    const late = setTimeout(() => {
      observer.disconnect();
      const fromEnd = view.scrollHeight - view.scrollTop - view.clientHeight;
      reject(new Error(`${phase}: the row of ${id} never came (${fromEnd}px from the end)`));
    }, 15_000);
    const found = () => document.querySelector(`[data-message-id="${id}"]`);
    const done = () => {
      clearTimeout(late);
      const inDom = performance.now();
      void painted().then((at) => resolve({ inDom, painted: at }));
    };
    const observer = new MutationObserver(() => {
      if (found()) {
        observer.disconnect();
        done();
      }
    });
    if (found()) return done();
    observer.observe(document.getElementById("root")!, { childList: true, subtree: true });
  });
}

const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] ?? NaN;
};

const LIVE_ROUNDS = 150;

/** One live message at a time into `loaded` messages, the reader at the bottom. */
async function liveFigures(loaded: number, figures: ChannelBenchFigure[]) {
  phase = `live into ${loaded}`;
  await mountWith(history(loaded));
  readerScrollsTo(scroller().scrollHeight);
  await frames(10);
  const inDom: number[] = [];
  const shown: number[] = [];
  for (let i = 0; i < LIVE_ROUNDS; i += 1) {
    const message = makeMessage(Date.now());
    const seen = rowShown(message.id);
    const start = performance.now();
    receiveLive(message);
    const at = await seen;
    inDom.push(at.inDom - start);
    shown.push(at.painted - start);
    await frames(2);
  }
  const label = loaded.toLocaleString("en-US");
  for (const [what, values] of [
    ["row in DOM", inDom],
    ["row painted", shown],
  ] as const) {
    for (const p of [50, 99]) {
      figures.push({
        name: `live message to ${what}, ${label} loaded, p${p}`,
        value: percentile(values, p),
        unit: "ms",
      });
    }
  }
}

/**
 * Messages arrive at `perSecond` for `seconds` while frames and the main thread are watched:
 * frame gaps, the longest task (the longest wait of a task queued continuously), and how long
 * each message took to be painted.
 */
async function underLoad(perSecond: number, seconds: number) {
  phase = `${perSecond} messages/s`;
  let longestFrame = 0;
  let slowFrames = 0;
  let longestTask = 0;
  let last = performance.now();
  let watching = true;
  const watchFrames = () => {
    const now = performance.now();
    const gap = now - last;
    longestFrame = Math.max(longestFrame, gap);
    if (gap > 50) slowFrames += 1;
    last = now;
    if (watching) requestAnimationFrame(watchFrames);
  };
  requestAnimationFrame(watchFrames);
  const probe = new MessageChannel();
  let probeAt = performance.now();
  probe.port1.onmessage = () => {
    const now = performance.now();
    longestTask = Math.max(longestTask, now - probeAt);
    probeAt = now;
    if (watching) probe.port2.postMessage(null);
  };
  probe.port2.postMessage(null);

  const latencies: Promise<number>[] = [];
  const total = perSecond * seconds;
  await new Promise<void>((resolve) => {
    let sent = 0;
    const timer = window.setInterval(() => {
      const message = makeMessage(Date.now());
      const start = performance.now();
      latencies.push(
        rowShown(message.id).then(
          (at) => at.painted - start,
          () => Number.NaN,
        ),
      );
      receiveLive(message);
      sent += 1;
      if (sent === total) {
        window.clearInterval(timer);
        resolve();
      }
    }, 1000 / perSecond);
  });
  const settled = await Promise.all(latencies);
  await frames(3);
  watching = false;
  const shown = settled.filter((value) => !Number.isNaN(value));
  return { longestFrame, slowFrames, longestTask, latencies: shown, missing: total - shown.length };
}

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
    readerScrollsTo(scroller().scrollTop - 400);
    await frames(3);
    const anchor = scroller().querySelector<HTMLElement>("[data-message-id]")!;
    const id = anchor.dataset.messageId!;
    const before = anchor.getBoundingClientRect().top;
    const held = channelStore.getState().messages[CHANNEL]!;
    const oldest = Date.parse(held[0].createdAt);
    const older = Array.from({ length: 50 }, (_, k) => makeMessage(oldest - (50 - k) * 60_000));
    const start = performance.now();
    channelStore.getState().prependMessages(CHANNEL, older);
    prependRuns.push((await painted()) - start);
    await frames(2);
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

  for (const loaded of [100, 2_000, 10_000]) await liveFigures(loaded, figures);

  const loaded = channelStore.getState().messages[CHANNEL]!.length;
  const nodes = elementCount();
  const rows = drawnRows();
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

  // A burst: 50 messages a second for 10 s on top of what is loaded.
  const burst = await underLoad(50, 10);
  figures.push({
    name: "50 messages/s for 10 s: longest main-thread task",
    value: burst.longestTask,
    unit: "ms",
  });
  figures.push({
    name: "50 messages/s for 10 s: longest gap between frames",
    value: burst.longestFrame,
    unit: "ms",
  });
  figures.push({
    name: "50 messages/s for 10 s: frame gaps > 50 ms",
    value: burst.slowFrames,
    unit: "gaps",
  });
  figures.push({
    name: "50 messages/s: rows never shown (15 s limit each)",
    value: burst.missing,
    unit: "rows",
  });
  figures.push({
    name: "50 messages/s: message to row painted, p50",
    value: percentile(burst.latencies, 50),
    unit: "ms",
  });
  figures.push({
    name: "50 messages/s: message to row painted, p99",
    value: percentile(burst.latencies, 99),
    unit: "ms",
  });

  // Steady traffic: 20 messages a second for 60 s; the DOM and the web process before and after.
  await mountWith(history(2_000));
  scroller().scrollTop = scroller().scrollHeight;
  await frames(10);
  const elementsBefore = elementCount();
  const rowsBefore = drawnRows();
  await checkpoint("steady-before");
  const steady = await underLoad(20, 60);
  await frames(30);
  await checkpoint("steady-after");
  figures.push({
    name: "20 messages/s for 60 s: DOM elements before",
    value: elementsBefore,
    unit: "elements",
  });
  figures.push({
    name: "20 messages/s for 60 s: DOM elements after",
    value: elementCount(),
    unit: "elements",
  });
  figures.push({
    name: "20 messages/s for 60 s: rows drawn before",
    value: rowsBefore,
    unit: "rows",
  });
  figures.push({
    name: "20 messages/s for 60 s: rows drawn after",
    value: drawnRows(),
    unit: "rows",
  });
  figures.push({
    name: "20 messages/s for 60 s: frame gaps > 50 ms",
    value: steady.slowFrames,
    unit: "gaps",
  });
  // The channel left: the list unmounted (the store keeps the loaded window, as in the app).
  root.render(<></>);
  await frames(30);
  await checkpoint("left");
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

// @vitest-environment node
//
// The real-time client against norvex-devserver over a real WebSocket (the `ws` client, as Node
// 20 has no WebSocket of its own). Skipped when the dev server has not been built.

import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import WebSocketClient from "ws";
import { ApiClient } from "../api/client";
import { resourcesFor, type ApiResources } from "../api/resources";
import type { Message } from "../api/types";
import { createChannelStore } from "../state/channelStore";
import { createProjectActivityStore } from "../state/projectActivityStore";
import { createRealtimeContextValue } from "../state/realtimeContext";
import { CableConnection } from "./CableConnection";
import { webSocketFactory, type SocketFactory } from "./cableSocket";
import { openChannelStream } from "./channelStream";
import { systemClock, type Clock } from "./clock";
import { createPresenceStore } from "./presenceStore";
import { devServerAvailable, startDevServer, type DevServer } from "./testing/devServer";
import { silentLogger } from "./testing/silentLogger";

const WAIT = { timeout: 15_000, interval: 50 };

describe.skipIf(!devServerAvailable)("real-time client against norvex-devserver", () => {
  let server: DevServer;
  let reader: ApiResources;
  let writer: ApiResources;
  let readerToken: string;

  beforeAll(async () => {
    server = await startDevServer();
    readerToken = await server.signIn("camille@norvex.test");
    const writerToken = await server.signIn("lucas@norvex.test");
    const api = (token: string) =>
      resourcesFor(new ApiClient({ baseUrl: server.baseUrl, getToken: async () => token }));
    reader = api(readerToken);
    writer = api(writerToken);
  }, 30_000);

  afterAll(() => server?.stop());

  it("catches up the messages sent while every connection was dropped, none lost or duplicated", async () => {
    const general = (await reader.channels.list()).channels.find((c) => c.name === "général");
    if (!general) throw new Error("the minimal seed has no channel named général");
    const snapshot = await reader.channels.show(general.id);

    const channels = createChannelStore();
    channels.getState().setChannels([general]);
    channels.getState().setMessages(general.id, snapshot.messages);

    // The reconnection waits until the test has sent the messages the client must miss.
    let releaseReconnection = () => undefined as void;
    const reconnectionHeld = new Promise<void>((resolve) => (releaseReconnection = resolve));
    const clock: Clock = {
      ...systemClock,
      setTimeout: (callback, ms) =>
        systemClock.setTimeout(() => void reconnectionHeld.then(callback), ms),
    };
    // Taps the frames the server sends, to know when a subscription is confirmed.
    const confirmations: string[] = [];
    const realSockets = webSocketFactory(WebSocketClient as unknown as typeof WebSocket);
    const tapped: SocketFactory = (url, handlers) =>
      realSockets(url, {
        ...handlers,
        onMessage: (text) => {
          if (text.includes('"confirm_subscription"')) confirmations.push(text);
          handlers.onMessage(text);
        },
      });
    const connection = new CableConnection({
      socketFactory: tapped,
      clock,
      random: () => 0,
      logger: silentLogger(),
    });
    const reestablished = vi.fn();
    connection.onReestablished(reestablished);

    const fetchEvents = vi.fn(reader.channels.events);
    const onReset = vi.fn();
    const stream = openChannelStream({
      channelId: general.id,
      subscribeToChannel: createRealtimeContextValue(connection).subscribeToChannel,
      fetchEvents,
      channels,
      presence: createPresenceStore(),
      projectActivity: createProjectActivityStore(),
      startingSequence: () => snapshot.eventsSeq,
      onReset,
    });
    connection.connect(`${server.baseUrl.replace(/^http/, "ws")}/cable`, readerToken);

    try {
      await vi.waitFor(() => expect(confirmations).toHaveLength(1), WAIT);
      const held = () => channels.getState().messages[general.id] ?? [];
      const send = (content: string) => writer.channels.sendMessage(general.id, { content });
      const isHeld = (message: Message) => held().some((item) => item.id === message.id);

      const before = await send("Avant la coupure");
      await vi.waitFor(() => expect(isHeld(before)).toBe(true), WAIT);

      await server.control("/__test__/drop_connections");
      await vi.waitFor(() => expect(connection.getState()).toBe("reconnecting"), WAIT);
      const missed = [await send("Pendant la coupure, 1"), await send("Pendant la coupure, 2")];
      releaseReconnection();

      await vi.waitFor(() => expect(reestablished).toHaveBeenCalledOnce(), WAIT);
      await vi.waitFor(() => expect(confirmations).toHaveLength(2), WAIT);
      expect(missed.some(isHeld)).toBe(false);

      const after = await send("Après la coupure");
      await vi.waitFor(() => expect([...missed, after].every(isHeld)).toBe(true), WAIT);
      await stream.filler.whenIdle();

      expect(fetchEvents).toHaveBeenCalled();
      expect(onReset).not.toHaveBeenCalled();
      const ours = new Set([before, ...missed, after].map((message) => message.id));
      expect(
        held()
          .filter((message) => ours.has(message.id))
          .map((message) => message.content),
      ).toEqual([
        "Avant la coupure",
        "Pendant la coupure, 1",
        "Pendant la coupure, 2",
        "Après la coupure",
      ]);
      const ids = held().map((message) => message.id);
      expect(new Set(ids).size).toBe(ids.length);
    } finally {
      stream.close();
      connection.disconnect();
    }
  }, 60_000);
});

/** A reader's stream of #général whose reconnections wait until the test releases them. */
async function openHeldReader(server: DevServer, token: string, api: ApiResources) {
  const general = (await api.channels.list()).channels.find((c) => c.name === "général");
  if (!general) throw new Error("the minimal seed has no channel named général");
  const snapshot = await api.channels.show(general.id);
  // Fixed, as the page's own number is: after a reset the stream must not measure from it.
  const firstSequence = snapshot.eventsSeq;
  const channels = createChannelStore();
  channels.getState().setChannels([general]);
  channels.getState().setMessages(general.id, snapshot.messages);

  let release = () => undefined as void;
  let held = new Promise<void>((resolve) => (release = resolve));
  const clock: Clock = {
    ...systemClock,
    setTimeout: (callback, ms) => systemClock.setTimeout(() => void held.then(callback), ms),
  };
  const confirmations: string[] = [];
  const realSockets = webSocketFactory(WebSocketClient as unknown as typeof WebSocket);
  const tapped: SocketFactory = (url, handlers) =>
    realSockets(url, {
      ...handlers,
      onMessage: (text) => {
        if (text.includes('"confirm_subscription"')) confirmations.push(text);
        handlers.onMessage(text);
      },
    });
  const connection = new CableConnection({
    socketFactory: tapped,
    clock,
    random: () => 0,
    logger: silentLogger(),
  });
  const fetchEvents = vi.fn(api.channels.events);
  // As the page does on a reset: the snapshot again, whose sequence the stream continues from.
  const onReset = vi.fn(async () => (await api.channels.show(general.id)).eventsSeq);
  const stream = openChannelStream({
    channelId: general.id,
    subscribeToChannel: createRealtimeContextValue(connection).subscribeToChannel,
    fetchEvents,
    channels,
    presence: createPresenceStore(),
    projectActivity: createProjectActivityStore(),
    startingSequence: () => firstSequence,
    onReset,
  });
  connection.connect(`${server.baseUrl.replace(/^http/, "ws")}/cable`, token);
  await vi.waitFor(() => expect(confirmations).toHaveLength(1), WAIT);

  const list = () => channels.getState().messages[general.id] ?? [];
  return {
    general,
    firstSequence,
    fetchEvents,
    onReset,
    stream,
    isHeld: (message: Message) => list().some((item) => item.id === message.id),
    ids: () => list().map((message) => message.id),
    /** Drops every cable; the reconnection waits for `reconnect`. */
    async drop() {
      held = new Promise<void>((resolve) => (release = resolve));
      await server.control("/__test__/drop_connections");
      await vi.waitFor(() => expect(connection.getState()).toBe("reconnecting"), WAIT);
    },
    async reconnect() {
      const before = confirmations.length;
      release();
      await vi.waitFor(() => expect(confirmations.length).toBeGreaterThan(before), WAIT);
    },
    close() {
      stream.close();
      connection.disconnect();
    },
  };
}

describe.skipIf(!devServerAvailable)("channel stream catch-up against norvex-devserver", () => {
  let server: DevServer;
  const people = async (dev: DevServer) => {
    const api = (token: string) =>
      resourcesFor(new ApiClient({ baseUrl: dev.baseUrl, getToken: async () => token }));
    const readerToken = await dev.signIn("camille@norvex.test");
    return {
      readerToken,
      reader: api(readerToken),
      writer: api(await dev.signIn("lucas@norvex.test")),
    };
  };

  afterAll(() => server?.stop());

  // Regression: a seeded channel starts at sequence 0, which was taken as "unknown": what was
  // missed before the first live event was never fetched.
  it("gets every message missed before the first live event of a seeded channel", async () => {
    server = await startDevServer();
    const { readerToken, reader, writer } = await people(server);
    const page = await openHeldReader(server, readerToken, reader);
    try {
      expect(page.firstSequence).toBe(0);
      const send = (content: string) => writer.channels.sendMessage(page.general.id, { content });
      await page.drop();
      const missed = [await send("Manqué 1"), await send("Manqué 2"), await send("Manqué 3")];
      await page.reconnect();
      expect(missed.some(page.isHeld)).toBe(false);
      const after = await send("Premier événement en direct");
      await vi.waitFor(() => expect([...missed, after].every(page.isHeld)).toBe(true), WAIT);
      await page.stream.filler.whenIdle();
      expect(page.fetchEvents.mock.calls[0]).toEqual([page.general.id, 0]);
      expect(new Set(page.ids()).size).toBe(page.ids().length);
    } finally {
      page.close();
      server.stop();
    }
  }, 60_000);

  // Regression: after a reset the old snapshot's sequence stayed the base, so every later live
  // event fetched, was told to reset and reloaded again.
  it("resets once when the server no longer holds the missed events, then follows live events", async () => {
    server = await startDevServer(["--event-retention", "2"]);
    const { readerToken, reader, writer } = await people(server);
    // A sequence above 0 before the page opens: a stale base would be noticed.
    const general = (await writer.channels.list()).channels.find((c) => c.name === "général");
    await writer.channels.sendMessage(general!.id, { content: "Amorce" });
    const page = await openHeldReader(server, readerToken, reader);
    try {
      expect(page.firstSequence).toBeGreaterThan(0);
      const send = (content: string) => writer.channels.sendMessage(page.general.id, { content });
      await page.drop();
      for (let i = 1; i <= 5; i += 1) await send(`Perdu ${i}`);
      await page.reconnect();
      await send("Révèle le trou");
      await vi.waitFor(() => expect(page.onReset).toHaveBeenCalledOnce(), WAIT);
      await page.stream.filler.whenIdle();
      const asked = page.fetchEvents.mock.calls.length;

      const later = [await send("Ensuite 1"), await send("Ensuite 2"), await send("Ensuite 3")];
      await vi.waitFor(() => expect(later.every(page.isHeld)).toBe(true), WAIT);
      await page.stream.filler.whenIdle();
      expect(page.onReset).toHaveBeenCalledOnce();
      expect(page.fetchEvents.mock.calls.length).toBe(asked);
    } finally {
      page.close();
      server.stop();
    }
  }, 60_000);
});

// The controller wired to a real connection object (fake sockets: a server that goes away on
// cue), the real stores and a hand-written channels API.

import { act, renderHook } from "@testing-library/react";
import { createElement, useLayoutEffect, type ReactNode } from "react";
import { MemoryRouter } from "react-router";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiContext, type ApiContextValue } from "../../api/context";
import type { ChannelSnapshot, EventPage, Message, MessagePage } from "../../api/types";
import { CableConnection } from "../../realtime/CableConnection";
import { FakeSocketFactory } from "../../realtime/testing/fakeSocket";
import { ManualClock } from "../../realtime/testing/manualClock";
import { silentLogger } from "../../realtime/testing/silentLogger";
import { channelStore, emptyChannelStoreData } from "../../state/channelStore";
import { createRealtimeContextValue, RealtimeContext } from "../../state/realtimeContext";
import { makeChannel, makeMessage, USER_ID } from "../../state/testing/fixtures";
import { useChannelPage } from "./useChannelPage";

const C = "0b7e6a56-3f55-4c1e-9d1b-3e1f2a9c8d70";
const minute = (n: number) => new Date(Date.UTC(2026, 5, 1, 9, n)).toISOString();
const msg = (id: string, n: number, over: Partial<Message> = {}) =>
  makeMessage({ id, channelId: C, createdAt: minute(n), ...over });
const flush = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));

function setup(
  serverUp = true,
  lastReadMessageId: string | null = null,
  beforeOpening?: (channels: { show: ReturnType<typeof vi.fn> }) => void,
) {
  const sockets = new FakeSocketFactory();
  const clock = new ManualClock();
  const transport = new CableConnection({
    socketFactory: sockets.create,
    clock,
    random: () => 0,
    logger: silentLogger(),
  });
  transport.connect("wss://h.test/cable", "tok");
  sockets.latest().accept();
  sockets.latest().welcome();

  const server = {
    up: serverUp,
    snapshot: {
      channel: null,
      messages: [msg("m1", 1), msg("m2", 2)],
      hasMore: true,
      lastReadMessageId,
      eventsSeq: 0,
    } as ChannelSnapshot,
    page: { messages: [msg("m1", 1), msg("m2", 2)], hasMore: true } as MessagePage,
    events: { events: [], hasMore: false, resetRequired: false } as EventPage,
  };
  const refuse = () => Promise.reject(new Error("unreachable"));
  const channels = {
    show: vi.fn(async () => (server.up ? server.snapshot : refuse())),
    messages: vi.fn(async () => (server.up ? server.page : refuse())),
    events: vi.fn(async () => (server.up ? server.events : refuse())),
    markRead: vi.fn(async () => undefined),
    activeProject: vi.fn(async () => ({ project: null })),
    sendMessage: vi.fn(async () => refuse()),
  };
  const api = { channels } as unknown as ApiContextValue;
  const realtime = createRealtimeContextValue(transport);
  const wrapper = ({ children }: { children: ReactNode }) =>
    createElement(
      MemoryRouter,
      null,
      createElement(
        ApiContext.Provider,
        { value: api },
        createElement(RealtimeContext.Provider, { value: realtime }, children),
      ),
    );
  channelStore.setState(emptyChannelStoreData());
  channelStore.getState().setChannels([makeChannel({ id: C, name: "général" })]);
  beforeOpening?.(channels);
  const renders: { channelId: string; initialLoading: boolean; hasMore: boolean }[] = [];
  const hook = renderHook(
    ({ channelId }: { channelId: string }) => {
      const page = useChannelPage(channelId, USER_ID);
      // Committed renders only: a render the hook restarts (a reset on the way) never shows.
      useLayoutEffect(() => {
        renders.push({ channelId, initialLoading: page.initialLoading, hasMore: page.hasMore });
      });
      return page;
    },
    { wrapper, initialProps: { channelId: C } },
  );
  /** The server drops the socket; the reconnection is proven alive with a welcome. */
  const reconnect = () => {
    sockets.latest().drop();
    clock.advance(1_000);
    sockets.latest().accept();
    sockets.latest().welcome();
  };
  return {
    hook,
    server,
    channels,
    sockets,
    clock,
    reconnect,
    renders,
    ids: () => hook.result.current.messages.map((m) => m.id),
  };
}

afterEach(() => channelStore.setState(emptyChannelStoreData()));

describe("the channel page keeps up with the server", () => {
  // Regression: messages posted while the cable was down stayed invisible until a focus event.
  it("reloads and catches up from the snapshot's sequence 0 when the cable is re-established", async () => {
    const { hook, server, channels, reconnect, ids } = setup();
    await flush();
    expect(ids()).toEqual(["m1", "m2"]);
    server.page = { messages: [msg("m2", 2), msg("m3", 3)], hasMore: true };
    reconnect();
    await flush();
    expect(channels.messages).toHaveBeenCalledWith(C, { limit: 50 });
    expect(channels.events).toHaveBeenCalledWith(C, 0);
    expect(ids()).toEqual(["m1", "m2", "m3"]);
    hook.unmount();
  });

  // Regression: a channel opened while the server was down showed an empty history for good.
  it("fetches the snapshot again once the cable connects after a failed opening", async () => {
    const { hook, server, channels, reconnect, ids } = setup(false);
    await flush();
    expect(hook.result.current.loadFailed).toBe(true);
    expect(ids()).toEqual([]);
    server.up = true;
    reconnect();
    await flush();
    expect(hook.result.current.loadFailed).toBe(false);
    expect(ids()).toEqual(["m1", "m2"]);
    expect(channels.show).toHaveBeenCalledTimes(2);
    hook.unmount();
  });

  // Regression: a reset fetched the snapshot again and took its read marker, which the page had
  // meanwhile moved by marking the channel read: the new-messages divider vanished under the reader.
  it("keeps the read place of the opening when a reset reloads the snapshot", async () => {
    const { hook, server, channels, reconnect } = setup(true, "m1");
    await flush();
    await flush();
    expect(hook.result.current.lastReadMessageId).toBe("m1");
    server.snapshot = { ...server.snapshot, lastReadMessageId: "m2", eventsSeq: 9 };
    server.events = { events: [], hasMore: false, resetRequired: true };
    reconnect();
    await flush();
    await flush();
    expect(channels.show).toHaveBeenCalledTimes(2);
    expect(hook.result.current.lastReadMessageId).toBe("m1");
    hook.unmount();
  });

  // Regression: with messages of the channel already held and the view at the end, the page marked
  // the newest one read before its snapshot answered; the snapshot then carried that marker and the
  // new-messages divider never showed.
  it("marks nothing read before the snapshot has told the read place", async () => {
    let answer!: (snapshot: ChannelSnapshot) => void;
    const focus = vi.spyOn(document, "hasFocus").mockReturnValue(true);
    const { hook, server, channels } = setup(true, "m1", (api) => {
      channelStore.getState().setMessages(C, [msg("m1", 1), msg("m2", 2)]);
      api.show.mockImplementationOnce(
        () => new Promise<ChannelSnapshot>((resolve) => (answer = resolve)),
      );
    });
    try {
      act(() => hook.result.current.onAtBottomChange(true));
      await flush();
      expect(hook.result.current.messages.map((m) => m.id)).toEqual(["m1", "m2"]);
      expect(channels.markRead).not.toHaveBeenCalled();
      await act(async () => answer(server.snapshot));
      await flush();
      expect(hook.result.current.lastReadMessageId).toBe("m1");
      expect(channels.markRead).toHaveBeenCalledWith(C, "m2");
    } finally {
      focus.mockRestore();
      hook.unmount();
    }
  });

  it("keeps a failed send and loaded history through a focus reload", async () => {
    const { hook, server, ids } = setup();
    await flush();
    channelStore.getState().prependMessages(C, [msg("h1", 0)]);
    await act(() => hook.result.current.sendMessage("Bonjour"));
    const failed = hook.result.current.messages.at(-1);
    expect(failed?.sendStatus).toBe("failed");
    server.page = { messages: [msg("m2", 2)], hasMore: true };
    act(() => void window.dispatchEvent(new Event("focus")));
    await flush();
    expect(ids()).toEqual(["h1", "m1", "m2", failed?.id]);
    hook.unmount();
  });

  // The composer is memoised on its inputs: an action that changed with every live message had
  // it render again for each one.
  it("keeps one edit-last action through live messages, and it edits the newest own message", async () => {
    const { hook } = setup();
    await flush();
    const editLast = hook.result.current.editLastMessage;
    act(() => channelStore.getState().addMessage(C, msg("mine", 3, { senderId: USER_ID })));
    act(() => channelStore.getState().addMessage(C, msg("theirs", 4)));
    expect(hook.result.current.editLastMessage).toBe(editLast);
    let edited: string | null = null;
    act(() => {
      edited = editLast();
    });
    expect(edited).toBe("mine");
    expect(hook.result.current.editingMessageId).toBe("mine");
    hook.unmount();
  });

  // Regression: the first render of the next channel still carried the previous one's "loaded"
  // state and hasMore, so a searched message was looked for among stale rows and dropped.
  it("shows the next channel as loading from its very first render", async () => {
    const D = "5f0c1d2e-3a4b-4c5d-8e6f-7a8b9c0d1e2f";
    const { hook, server, renders } = setup();
    await flush();
    server.snapshot = { ...server.snapshot, hasMore: false };
    channelStore
      .getState()
      .setChannels([makeChannel({ id: C, name: "général" }), makeChannel({ id: D, name: "tech" })]);
    hook.rerender({ channelId: D });
    await flush();
    hook.rerender({ channelId: C });
    await flush();
    const firstOf = (id: string, from: number) =>
      renders.slice(from).find((r) => r.channelId === id);
    const toD = renders.findIndex((r) => r.channelId === D);
    expect(firstOf(D, 0)).toEqual({ channelId: D, initialLoading: true, hasMore: true });
    expect(renders.at(-1)).toEqual({ channelId: C, initialLoading: false, hasMore: false });
    expect(firstOf(C, toD)).toEqual({ channelId: C, initialLoading: true, hasMore: true });
    hook.unmount();
  });
});

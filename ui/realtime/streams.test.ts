// The two streams wired end to end over a real connection object; sockets are fakes (see
// CableConnection.test.ts), stores are the real ones.

import { act, renderHook } from "@testing-library/react";
import { createElement, type ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { ApiClient } from "../api/client";
import { ApiContext, createApiContextValue } from "../api/context";
import type { ChannelSnapshot, EventPage } from "../api/types";
import { createRealtimeContextValue, RealtimeContext } from "../state/realtimeContext";
import { at, makeChannel, makeMessage } from "../state/testing/fixtures";
import { CableConnection } from "./CableConnection";
import { openChannelStream } from "./channelStream";
import { useChannelStream } from "./hooks";
import { createMissingChannelFetch } from "./missingChannelFetch";
import { FakeSocketFactory } from "./testing/fakeSocket";
import { ManualClock } from "./testing/manualClock";
import { silentLogger } from "./testing/silentLogger";
import { freshStores } from "./testing/stores";
import { openUserStream } from "./userStream";

const USER_STREAM = '{"channel":"Norvex::PresenceChannel"}';
const roomOf = (channelId: string) =>
  `{"channel":"Norvex::ChannelStreamChannel","channel_id":"${channelId}"}`;

function connectedTransport() {
  const sockets = new FakeSocketFactory();
  const transport = new CableConnection({
    socketFactory: sockets.create,
    clock: new ManualClock(),
    logger: silentLogger(),
  });
  transport.connect("wss://h.test/cable", "tok");
  sockets.latest().welcome();
  return { sockets, transport, socket: () => sockets.latest() };
}

const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

describe("channel stream", () => {
  it("subscribes the channel, fills gaps into the store, sends typing, and stops cleanly", async () => {
    const { transport, socket } = connectedTransport();
    const stores = freshStores();
    const fetchEvents = vi.fn(async (_channelId: string, since: number): Promise<EventPage> => ({
      events: [{ type: "new_message", seq: since + 1, message: makeMessage({ id: "missed" }) }],
      hasMore: false,
      resetRequired: false,
    }));
    const stream = openChannelStream({
      channelId: "c1",
      currentUserId: "me",
      subscribeToChannel: createRealtimeContextValue(transport).subscribeToChannel,
      fetchEvents,
      channels: stores.channels,
      presence: stores.presence,
      projectActivity: stores.projectActivity,
      startingSequence: () => 5,
      onReset: () => undefined,
    });
    expect(socket().frames().at(-1)).toEqual({ command: "subscribe", identifier: roomOf("c1") });

    socket().receive({
      identifier: roomOf("c1"),
      message: { type: "new_message", seq: 7, message: makeMessage({ id: "live" }) },
    });
    // Applied with the next frame, not in the socket's own task.
    expect(stores.channels.getState().messages.c1).toBeUndefined();
    await vi.waitFor(() => expect(fetchEvents).toHaveBeenCalledExactlyOnceWith("c1", 5));
    await stream.filler.whenIdle();
    expect(stores.channels.getState().messages.c1.map((message) => message.id)).toEqual([
      "live",
      "missed",
    ]);

    stream.sendTyping();
    expect(JSON.parse(socket().frames().at(-1)?.data as string)).toEqual({ action: "typing" });
    stream.close();
    expect(socket().frames().at(-1)).toEqual({ command: "unsubscribe", identifier: roomOf("c1") });
  });

  it("applies the events of one frame together, in arrival order, and drops them when closed", () => {
    const { transport, socket } = connectedTransport();
    const stores = freshStores();
    const frames: Array<() => void> = [];
    const open = () =>
      openChannelStream({
        channelId: "c1",
        currentUserId: "me",
        subscribeToChannel: createRealtimeContextValue(transport).subscribeToChannel,
        fetchEvents: vi.fn(),
        channels: stores.channels,
        presence: stores.presence,
        projectActivity: stores.projectActivity,
        startingSequence: () => null,
        onReset: () => undefined,
        scheduleFlush: (flush) => {
          frames.push(flush);
          return () => frames.splice(frames.indexOf(flush), 1);
        },
      });
    const stream = open();
    const changes = vi.fn();
    stores.channels.subscribe(changes);
    const live = (id: string, seq: number) =>
      socket().receive({
        identifier: roomOf("c1"),
        message: { type: "new_message", seq, message: makeMessage({ id, createdAt: at(seq) }) },
      });
    live("a", 1);
    live("b", 2);
    live("c", 3);
    expect(frames).toHaveLength(1);
    expect(changes).not.toHaveBeenCalled();

    frames.shift()!();
    const ids = stores.channels.getState().messages.c1.map((message) => message.id);
    expect(ids).toEqual(["a", "b", "c"]);

    live("d", 4);
    stream.close();
    expect(frames).toHaveLength(0);
    expect(stores.channels.getState().messages.c1).toHaveLength(3);
  });
});

describe("useChannelStream", () => {
  it("re-subscribes when the channel changes but not when the starting sequence or reset action does", () => {
    const { transport, socket } = connectedTransport();
    const client = new ApiClient({ baseUrl: "http://127.0.0.1:9", getToken: async () => "t" });
    // Context values are built once, as the frame does.
    const api = createApiContextValue(client);
    const realtime = createRealtimeContextValue(transport);
    const wrapper = ({ children }: { children: ReactNode }) =>
      createElement(
        ApiContext.Provider,
        { value: api },
        createElement(RealtimeContext.Provider, { value: realtime }, children),
      );
    const { result, rerender, unmount } = renderHook(
      (props: { channelId: string; seq: number; onReset: () => void }) =>
        useChannelStream({
          channelId: props.channelId,
          currentUserId: "me",
          startingSequence: props.seq,
          onReset: props.onReset,
        }),
      { wrapper, initialProps: { channelId: "c1", seq: 0, onReset: () => undefined } },
    );
    rerender({ channelId: "c1", seq: 12, onReset: () => undefined });
    act(() => result.current.sendTyping());
    rerender({ channelId: "c2", seq: 12, onReset: () => undefined });
    unmount();

    const commands = socket()
      .frames()
      .map((frame) => `${String(frame.command)} ${String(frame.identifier)}`);
    expect(commands).toEqual([
      `subscribe ${roomOf("c1")}`,
      `message ${roomOf("c1")}`,
      `unsubscribe ${roomOf("c1")}`,
      `subscribe ${roomOf("c2")}`,
      `unsubscribe ${roomOf("c2")}`,
    ]);
  });
});

describe("user stream", () => {
  it("traces and dispatches every event, fetching a channel it names but lacks once", async () => {
    const { transport, socket } = connectedTransport();
    const stores = freshStores();
    const log = vi.fn();
    let answer: (snapshot: ChannelSnapshot) => void = () => undefined;
    const showChannel = vi.fn(() => new Promise<ChannelSnapshot>((resolve) => (answer = resolve)));
    const frames: (() => void)[] = [];
    openUserStream({
      transport,
      channels: stores.channels,
      presence: stores.presence,
      showChannel,
      log,
      scheduleFlush: (flush) => {
        frames.push(flush);
        return () => frames.splice(frames.indexOf(flush), 1);
      },
    });
    const unread = { type: "unread_update", channelId: "c9", count: 3 };
    socket().receive({ identifier: USER_STREAM, message: unread });
    socket().receive({ identifier: USER_STREAM, message: unread });
    socket().receive({
      identifier: USER_STREAM,
      message: { type: "presence_update", userId: "u1", status: "online" },
    });

    // Traced as they arrive, applied together with the next frame.
    expect(log).toHaveBeenCalledWith("[NORVEX-RT] presence event:", "unread_update", unread);
    expect(stores.presence.getState().isOnline("u1")).toBe(false);
    expect(frames).toHaveLength(1);
    frames.shift()!();
    expect(stores.presence.getState().isOnline("u1")).toBe(true);
    expect(showChannel).toHaveBeenCalledOnce();

    const direct = makeChannel({
      id: "c9",
      channelType: "direct",
      otherMemberId: "a1",
      otherMemberType: "Agents::Agent",
    });
    answer({
      channel: direct,
      messages: [],
      hasMore: false,
      lastReadMessageId: null,
      eventsSeq: 0,
    });
    await flush();
    expect(stores.channels.getState().channels.map((channel) => channel.id)).toEqual(["c9"]);
    expect(stores.channels.getState().unreadCounts.c9).toBe(3);
    expect(stores.presence.getState().isAgent("a1")).toBe(true);
  });

  it("forgets a failed fetch so that a later event tries again, and adds nothing already held", async () => {
    const stores = freshStores();
    const show = vi
      .fn<(id: string) => Promise<ChannelSnapshot>>()
      .mockRejectedValueOnce(new Error("offline"))
      .mockImplementation(async () => {
        stores.channels.getState().setChannels([makeChannel({ id: "c9" })]); // a reload won the race
        return {
          channel: makeChannel({ id: "c9" }),
          messages: [],
          hasMore: false,
          lastReadMessageId: null,
          eventsSeq: 0,
        };
      });
    const fetchMissing = createMissingChannelFetch({
      show,
      channels: stores.channels,
      presence: stores.presence,
    });
    await fetchMissing("c9");
    await fetchMissing("c9");
    expect(show).toHaveBeenCalledTimes(2);
    expect(stores.channels.getState().channels).toHaveLength(1);
  });

  // Regression: a channel created with the user as member between the frame's full load and the
  // user stream's subscription never reached the sidebar.
  it("asks for a reload each time the server confirms the subscription, after reconnections too", () => {
    const { transport, socket, sockets } = connectedTransport();
    const stores = freshStores();
    const onSubscribed = vi.fn();
    const stream = openUserStream({
      transport,
      channels: stores.channels,
      presence: stores.presence,
      showChannel: vi.fn(),
      log: () => undefined,
      onSubscribed,
    });
    expect(onSubscribed).not.toHaveBeenCalled();
    socket().receive({ type: "confirm_subscription", identifier: USER_STREAM });
    expect(onSubscribed).toHaveBeenCalledOnce();
    sockets.latest().receive({ type: "confirm_subscription", identifier: roomOf("c1") });
    socket().receive({ type: "confirm_subscription", identifier: USER_STREAM });
    expect(onSubscribed).toHaveBeenCalledTimes(2);
    stream.close();
    socket().receive({ type: "confirm_subscription", identifier: USER_STREAM });
    expect(onSubscribed).toHaveBeenCalledTimes(2);
  });
});

// The connection's state machine, driven by hand: sockets are fakes (a real one cannot be made
// to go quiet or be refused on cue) and time is a manual clock.

import { describe, expect, it, vi } from "vitest";
import { CableConnection, type CableState } from "./CableConnection";
import { subscriptionIdentifier } from "./cableProtocol";
import { FakeSocketFactory } from "./testing/fakeSocket";
import { ManualClock } from "./testing/manualClock";
import { silentLogger } from "./testing/silentLogger";

const URL = "wss://chat.example.test/cable";
const ROOM = { channel: "Norvex::ChannelStreamChannel", params: { channel_id: "c1" } };
const ROOM_ID = subscriptionIdentifier(ROOM.channel, ROOM.params);

function setup(random: () => number = () => 0.5) {
  const clock = new ManualClock();
  const sockets = new FakeSocketFactory();
  const connection = new CableConnection({
    socketFactory: sockets.create,
    clock,
    random,
    logger: silentLogger(),
  });
  const states: CableState[] = [];
  connection.onStateChange((state) => states.push(state));
  const disconnects = vi.fn();
  const reconnects = vi.fn();
  const reestablished = vi.fn();
  connection.onDisconnect(disconnects);
  connection.onReconnect(reconnects);
  connection.onReestablished(reestablished);
  /** Runs the pending reconnection timer, checking it does not fire a millisecond early. */
  const waitForReconnection = () => {
    const before = sockets.sockets.length;
    const wait = clock.nextDueIn();
    if (wait === undefined) throw new Error("no reconnection is scheduled");
    clock.advance(wait - 1);
    expect(sockets.sockets.length).toBe(before);
    clock.advance(1);
    expect(sockets.sockets.length).toBe(before + 1);
    return wait;
  };
  return {
    clock,
    sockets,
    connection,
    states,
    disconnects,
    reconnects,
    reestablished,
    waitForReconnection,
  };
}

describe("CableConnection: opening and subscriptions", () => {
  it.each([
    ["wss://h.test/cable", "tok", "wss://h.test/cable?token=tok"],
    ["wss://h.test/cable?v=2", "tok", "wss://h.test/cable?v=2&token=tok"],
    ["ws://localhost:3000/cable", "", "ws://localhost:3000/cable?token="],
  ])("opens %s with token %j at %s", (url, token, expected) => {
    const { connection, sockets } = setup();
    connection.connect(url, token);
    expect(sockets.latest().url).toBe(expected);
    expect(connection.getState()).toBe("connecting");
  });

  it("builds identifiers with the channel first and the parameters in their order", () => {
    expect(subscriptionIdentifier("Norvex::ChannelStreamChannel", { channel_id: "c1" })).toBe(
      '{"channel":"Norvex::ChannelStreamChannel","channel_id":"c1"}',
    );
    expect(subscriptionIdentifier("X", { "2": "b", a: 1 })).toBe('{"channel":"X","2":"b","a":1}');
    expect(subscriptionIdentifier("Norvex::PresenceChannel")).toBe(
      '{"channel":"Norvex::PresenceChannel"}',
    );
  });

  it("sends a subscription made before the socket opened once from the registry and once from the queue", () => {
    const { connection, sockets, states } = setup();
    connection.subscribe(ROOM.channel, ROOM.params);
    connection.connect(URL, "tok");
    sockets.latest().welcome();
    expect(sockets.latest().frames()).toEqual([
      { command: "subscribe", identifier: ROOM_ID },
      { command: "subscribe", identifier: ROOM_ID },
    ]);
    expect(states).toEqual(["connecting", "connected"]);
  });

  it("becomes connected on the first ping when no welcome comes", () => {
    const { connection, sockets } = setup();
    connection.connect(URL, "tok");
    sockets.latest().accept();
    sockets.latest().receive({ type: "ping", message: 1 });
    expect(connection.getState()).toBe("connected");
  });

  it("shares one identifier between handles and unsubscribes only with the last one", () => {
    const { connection, sockets } = setup();
    connection.connect(URL, "tok");
    const socket = sockets.latest();
    socket.welcome();
    const first = connection.subscribe(ROOM.channel, ROOM.params);
    const second = connection.subscribe(ROOM.channel, ROOM.params);
    const got: string[] = [];
    const global = vi.fn();
    first.onReceived((message) => got.push(`first:${String(message)}`));
    second.onReceived((message) => got.push(`second:${String(message)}`));
    connection.onMessage(global);

    socket.receive({ identifier: ROOM_ID, message: "hello" });
    expect(got).toEqual(["first:hello", "second:hello"]);
    expect(global).toHaveBeenCalledExactlyOnceWith("hello", ROOM_ID);

    first.unsubscribe();
    first.unsubscribe(); // lowers the count only once
    socket.receive({ identifier: ROOM_ID, message: "again" });
    expect(got.slice(2)).toEqual(["second:again"]);
    expect(socket.frames().filter((frame) => frame.command === "unsubscribe")).toEqual([]);

    second.unsubscribe();
    expect(socket.frames()).toEqual([
      { command: "subscribe", identifier: ROOM_ID },
      { command: "subscribe", identifier: ROOM_ID },
      { command: "unsubscribe", identifier: ROOM_ID },
    ]);
  });

  it("performs an action with the action name first in the data text", () => {
    const { connection, sockets } = setup();
    connection.connect(URL, "tok");
    sockets.latest().welcome();
    connection.subscribe(ROOM.channel, ROOM.params).perform("typing", { status: "x", n: 2 });
    expect(sockets.latest().frames().at(-1)).toEqual({
      command: "message",
      identifier: ROOM_ID,
      data: '{"action":"typing","status":"x","n":2}',
    });
  });

  it("drops a perform while reconnecting and sends a subscribe made meanwhile on the next open", () => {
    const { connection, sockets, waitForReconnection } = setup();
    const presence = connection.subscribe("Norvex::PresenceChannel");
    connection.connect(URL, "tok");
    sockets.latest().welcome();
    sockets.latest().drop();
    expect(connection.getState()).toBe("reconnecting");

    presence.perform("set_away");
    connection.subscribe(ROOM.channel, ROOM.params);
    waitForReconnection();
    sockets.latest().accept();
    const commands = sockets.latest().frames();
    expect(commands.filter((frame) => frame.command === "message")).toEqual([]);
    expect(commands.filter((frame) => frame.identifier === ROOM_ID)).toHaveLength(2);
  });

  // Regression: a subscribe queued while closed used to be flushed after its handle had gone.
  it("forgets a queued subscribe whose last handle unsubscribed before the socket opened", () => {
    const { connection, sockets } = setup();
    connection.subscribe(ROOM.channel, ROOM.params).unsubscribe();
    connection.connect(URL, "tok");
    sockets.latest().welcome();
    expect(sockets.latest().frames()).toEqual([]);
  });

  it("does not resubscribe a rejected identifier after a reconnection and delivers it nothing", () => {
    const { connection, sockets, waitForReconnection } = setup();
    const received = vi.fn();
    connection.subscribe("Norvex::PresenceChannel");
    const room = connection.subscribe(ROOM.channel, ROOM.params);
    room.onReceived(received);
    connection.connect(URL, "tok");
    sockets.latest().welcome();
    sockets.latest().receive({ type: "reject_subscription", identifier: ROOM_ID });
    sockets.latest().receive({ identifier: ROOM_ID, message: "late" });
    expect(received).not.toHaveBeenCalled();

    sockets.latest().drop();
    waitForReconnection();
    sockets.latest().welcome();
    expect(sockets.latest().frames()).toEqual([
      { command: "subscribe", identifier: '{"channel":"Norvex::PresenceChannel"}' },
    ]);
  });

  it("keeps delivering to the other receivers when one of them throws", () => {
    const { connection, sockets } = setup();
    connection.connect(URL, "tok");
    sockets.latest().welcome();
    const room = connection.subscribe(ROOM.channel, ROOM.params);
    const healthy = vi.fn();
    room.onReceived(() => {
      throw new Error("view bug");
    });
    room.onReceived(healthy);
    sockets.latest().receive({ identifier: ROOM_ID, message: { type: "typing" } });
    expect(healthy).toHaveBeenCalledOnce();
  });
});

describe("CableConnection: losses and reconnection", () => {
  it("waits by capped back-off with half jitter; the tenth wait lies between 15000 and 30000 ms", () => {
    for (const [random, expectedTenth] of [
      [0, 15_000],
      [0.999_999_99, 30_000],
    ]) {
      const { connection, sockets, waitForReconnection } = setup(() => random);
      connection.connect(URL, "tok");
      sockets.latest().welcome();
      sockets.latest().drop();
      const waits: number[] = [];
      for (let attempt = 0; attempt < 10; attempt += 1) {
        waits.push(waitForReconnection());
        sockets.latest().drop(); // refused: the attempt fails
      }
      const nominal = [1000, 1500, 2250, 3375, 5062.5, 7593.75, 11390.625, 17085.9375, 25628.90625];
      nominal.forEach((delay, index) => {
        expect(waits[index]).toBeGreaterThanOrEqual(Math.floor(delay / 2));
        expect(waits[index]).toBeLessThanOrEqual(Math.ceil(delay));
        expect(waits[index]).toBe(Math.round(delay / 2 + (random * delay) / 2));
      });
      expect(waits[9]).toBe(expectedTenth);
    }
  });

  it("resets the back-off once a new socket is proven alive", () => {
    const { connection, sockets, waitForReconnection } = setup(() => 0);
    connection.connect(URL, "tok");
    sockets.latest().welcome();
    for (let attempt = 0; attempt < 3; attempt += 1) {
      sockets.latest().drop();
      waitForReconnection();
    }
    sockets.latest().welcome();
    sockets.latest().drop();
    expect(waitForReconnection()).toBe(500);
  });

  it("reports the loss of an open socket, then calls reconnect callbacks as the new socket starts", () => {
    const {
      connection,
      sockets,
      states,
      disconnects,
      reconnects,
      reestablished,
      waitForReconnection,
    } = setup();
    connection.connect(URL, "tok");
    sockets.latest().welcome();
    sockets.latest().drop();
    expect(disconnects).toHaveBeenCalledOnce();
    expect(reconnects).not.toHaveBeenCalled();

    waitForReconnection();
    expect(reconnects).toHaveBeenCalledOnce();
    expect(reestablished).not.toHaveBeenCalled();
    sockets.latest().welcome();
    expect(reestablished).toHaveBeenCalledOnce();
    expect(states).toEqual(["connecting", "connected", "reconnecting", "connecting", "connected"]);
  });

  it("replaces a connected socket that stays quiet for more than 6 s without reporting a disconnection", () => {
    const { clock, connection, sockets, disconnects, reestablished, waitForReconnection } = setup();
    connection.subscribe(ROOM.channel, ROOM.params);
    connection.connect(URL, "tok");
    const quiet = sockets.latest();
    quiet.welcome();

    clock.advance(6_000); // exactly at the limit: still alive
    expect(connection.getState()).toBe("connected");
    clock.advance(3_000);
    expect(quiet.closedByClient).toBe(true);
    expect(connection.getState()).toBe("reconnecting");

    waitForReconnection();
    sockets.latest().welcome();
    expect(connection.getState()).toBe("connected");
    expect(reestablished).toHaveBeenCalledOnce();
    expect(disconnects).not.toHaveBeenCalled();
    expect(sockets.latest().frames()).toEqual([{ command: "subscribe", identifier: ROOM_ID }]);
  });

  it("keeps a socket that receives pings (or any frame, even unreadable) alive", () => {
    const { clock, connection, sockets } = setup();
    connection.connect(URL, "tok");
    sockets.latest().welcome();
    for (let second = 0; second < 30; second += 3) {
      clock.advance(3_000);
      if (second % 2 === 0) sockets.latest().receive({ type: "ping", message: second });
      else sockets.latest().receiveText("not json");
    }
    expect(sockets.sockets).toHaveLength(1);
    expect(connection.getState()).toBe("connected");
  });

  it.each([
    ["open but never welcomed", true, 6_000],
    ["never opened", false, 30_000],
  ])("gives up on a socket %s after its limit", (_label, opens, limit) => {
    const { clock, connection, sockets, disconnects } = setup();
    connection.connect(URL, "tok");
    if (opens) sockets.latest().accept();
    clock.advance(limit);
    expect(connection.getState()).toBe("connecting");
    clock.advance(3_000);
    expect(sockets.latest().closedByClient).toBe(true);
    expect(connection.getState()).toBe("reconnecting");
    expect(disconnects).not.toHaveBeenCalled();
  });

  it("forces a reconnection on a disconnect frame that allows one", () => {
    const { connection, sockets, disconnects, waitForReconnection } = setup();
    connection.connect(URL, "tok");
    sockets.latest().welcome();
    sockets.latest().receive({ type: "disconnect", reason: "server_restart", reconnect: true });
    expect(connection.getState()).toBe("reconnecting");
    expect(disconnects).not.toHaveBeenCalled();
    waitForReconnection();
  });

  it("after a refused reconnection waits for a different non-empty token", () => {
    const { clock, connection, sockets, states, disconnects } = setup();
    connection.subscribe(ROOM.channel, ROOM.params);
    connection.connect(URL, "old");
    sockets.latest().welcome();
    sockets.latest().receive({ type: "disconnect", reason: "unauthorized", reconnect: false });
    expect(connection.getState()).toBe("disconnected");
    expect(disconnects).toHaveBeenCalledOnce();
    expect(clock.pendingTimers()).toBe(0);

    clock.advance(120_000);
    connection.updateToken("old");
    connection.updateToken("");
    expect(sockets.sockets).toHaveLength(1);

    connection.updateToken("fresh");
    expect(sockets.sockets).toHaveLength(2);
    expect(sockets.latest().url).toBe(`${URL}?token=fresh`);
    sockets.latest().welcome();
    expect(sockets.latest().frames()).toEqual([{ command: "subscribe", identifier: ROOM_ID }]);
    expect(states.slice(-3)).toEqual(["disconnected", "connecting", "connected"]);
  });

  it("only stores a new token while connected, for the next socket", () => {
    const { connection, sockets, waitForReconnection } = setup();
    connection.connect(URL, "one");
    sockets.latest().welcome();
    connection.updateToken("two");
    expect(sockets.sockets).toHaveLength(1);
    sockets.latest().drop();
    waitForReconnection();
    expect(sockets.latest().url).toBe(`${URL}?token=two`);
  });

  it("stays down after an owner disconnect, keeping subscriptions for the next connect", () => {
    const { clock, connection, sockets, states, disconnects } = setup();
    connection.subscribe(ROOM.channel, ROOM.params);
    connection.connect(URL, "tok");
    const first = sockets.latest();
    first.welcome();
    connection.disconnect();
    expect(first.closedByClient).toBe(true);
    expect(disconnects).not.toHaveBeenCalled();
    expect(states.at(-1)).toBe("disconnected");
    clock.advance(300_000);
    expect(sockets.sockets).toHaveLength(1);

    connection.connect(URL, "tok");
    sockets.latest().welcome();
    expect(sockets.latest().frames()).toEqual([{ command: "subscribe", identifier: ROOM_ID }]);
  });
});

describe("CableConnection: confirmations and the server's disconnect reason", () => {
  it("tells a handle each time its subscription is confirmed, until it unsubscribes", () => {
    const { connection, sockets } = setup();
    connection.connect(URL, "tok");
    const room = connection.subscribe(ROOM.channel, ROOM.params);
    const confirmed = vi.fn();
    room.onConfirmed(confirmed);
    sockets.latest().accept();
    sockets.latest().welcome();
    sockets.latest().receive({ type: "confirm_subscription", identifier: "other" });
    expect(confirmed).not.toHaveBeenCalled();
    sockets.latest().receive({ type: "confirm_subscription", identifier: ROOM_ID });
    expect(confirmed).toHaveBeenCalledOnce();
    room.unsubscribe();
    sockets.latest().receive({ type: "confirm_subscription", identifier: ROOM_ID });
    expect(confirmed).toHaveBeenCalledOnce();
  });

  it.each([
    [false, "disconnected"],
    [true, "reconnecting"],
  ] as const)(
    "reports the reason of a disconnect frame with reconnect %s after entering %s",
    (reconnect, state) => {
      const { connection, sockets } = setup();
      connection.connect(URL, "old");
      sockets.latest().accept();
      sockets.latest().welcome();
      const seen: Array<[unknown, boolean, CableState]> = [];
      connection.onServerDisconnect((reason, again) =>
        seen.push([reason, again, connection.getState()]),
      );
      sockets.latest().receive({ type: "disconnect", reason: "unauthorized", reconnect });
      expect(seen).toEqual([["unauthorized", reconnect, state]]);
    },
  );
});

import { describe, expect, it, vi } from "vitest";
import { AGENT_ID, makeChannel, makeMessage } from "../state/testing/fixtures";
import { CableConnection } from "./CableConnection";
import { MyPresenceHandle } from "./myPresence";
import { applyPresenceEvent } from "./presenceEvents";
import { createPresenceStore } from "./presenceStore";
import { FakeSocketFactory } from "./testing/fakeSocket";
import { ManualClock } from "./testing/manualClock";
import { silentLogger } from "./testing/silentLogger";
import { TypingThrottle } from "./typingThrottle";

function setup() {
  const clock = new ManualClock();
  const store = createPresenceStore({ clock });
  return { clock, store, state: () => store.getState() };
}

describe("PresenceStore: presence", () => {
  it("keeps a user in one set at most and gives the same result when an update repeats", () => {
    const { store, state } = setup();
    state().setAway("u1");
    state().setOnline("u1");
    expect([state().onlineUsers.has("u1"), state().awayUsers.has("u1")]).toEqual([true, false]);
    const before = store.getState();
    state().setOnline("u1");
    expect(store.getState()).toBe(before);
    state().setOffline("u1");
    expect(state().getPresenceStatus("u1")).toBe("offline");
    expect([state().onlineUsers.size, state().awayUsers.size]).toEqual([0, 0]);
  });

  it("applies presence and status events, and a snapshot only to the users it lists", () => {
    const { state } = setup();
    state().setAway("u3");
    state().setCustomStatus("u3", "🏖️", "Holidays");
    applyPresenceEvent(state(), { type: "presence_update", userId: "u1", status: "away" });
    applyPresenceEvent(state(), { type: "status_update", userId: "u1", emoji: "🍕", text: "" });
    applyPresenceEvent(state(), {
      type: "presence_snapshot",
      users: [
        { userId: "u1", status: "online" },
        { userId: "u2", status: "busy", text: "Deep work" },
        "junk",
      ],
    });
    expect(state().getPresenceStatus("u1")).toBe("online");
    expect(state().getPresenceStatus("u2")).toBe("offline");
    expect(state().getPresenceStatus("u3")).toBe("away");
    expect(state().customStatuses).toEqual({
      u1: { emoji: "🍕", text: "" },
      u2: { emoji: "", text: "Deep work" },
      u3: { emoji: "🏖️", text: "Holidays" },
    });
    applyPresenceEvent(state(), { type: "status_update", userId: "u1", emoji: null, text: "" });
    expect(state().customStatuses.u1).toBeUndefined();
  });

  it("treats a registered agent id without a class as an agent even while it is online", () => {
    const { state } = setup();
    state().registerAgent(AGENT_ID);
    state().setOnline(AGENT_ID);
    state().setOnline("u1");
    expect(state().getBadgeStatus(AGENT_ID)).toBe("agent");
    expect(state().getBadgeStatus("u1")).toBe("online");
    expect(state().getBadgeStatus("u1", "Agents::Agent")).toBe("agent");
    expect(state().getBadgeStatus("u2", "User")).toBe("offline");
  });

  it("registers agents from direct conversations and message senders in one change, never people", () => {
    const { store, state } = setup();
    const notified = vi.fn();
    store.subscribe(notified);
    state().registerAgentsFromChannels([
      makeChannel({ channelType: "direct", otherMemberId: "a1", otherMemberType: "Agents::Agent" }),
      makeChannel({ channelType: "direct", otherMemberId: "a2", otherMemberType: "Bots::Helper" }),
      makeChannel({ channelType: "direct", otherMemberId: "p1", otherMemberType: "User" }),
      makeChannel({ channelType: "public", otherMemberId: "x1", otherMemberType: "Agents::Agent" }),
      makeChannel({ channelType: "direct", otherMemberId: "a3" }),
    ]);
    state().registerAgentsFromMessages([
      makeMessage({ senderId: "a4", senderType: "Agents::Agent" }),
      makeMessage({ senderId: "p2", senderType: "User" }),
    ]);
    state().registerAgentsFromChannels([
      makeChannel({ channelType: "direct", otherMemberId: "a1", otherMemberType: "Agents::Agent" }),
    ]);
    expect([...state().agentUserIds]).toEqual(["a1", "a2", "a4"]);
    expect(notified).toHaveBeenCalledTimes(2);
  });

  it("holds no custom status of one's own when both emoji and text are empty", () => {
    const { state } = setup();
    state().setMyCustomStatus("☕", "");
    expect(state().myCustomStatus).toEqual({ emoji: "☕", text: "" });
    state().setMyCustomStatus("", "");
    expect(state().myCustomStatus).toBeNull();
  });
});

describe("PresenceStore: typing and agent activity", () => {
  it("replaces an agent-activity entry by a typing entry of the same user, moved last", () => {
    const { state } = setup();
    state().addAgentActivity("c1", "a1", "Scout", "thinking", { missionId: "m1" });
    state().addTyping("c1", "u2", "Bea");
    state().addTyping("c1", "a1", "Scout");
    expect(state().typingUsers.c1.map((entry) => [entry.userId, entry.kind])).toEqual([
      ["u2", "typing"],
      ["a1", "typing"],
    ]);
  });

  it.each([
    ["another mission", { missionId: "B" }, true],
    ["another run", { runId: "r2" }, true],
    ["the same mission", { missionId: "A" }, false],
    ["no mission at all", {}, false],
  ])("ending activity of %s: the entry of mission A survives = %s", (_label, scope, survives) => {
    const { state } = setup();
    state().addAgentActivity("c1", "a1", "Scout", "working", { missionId: "A", runId: "r1" });
    state().endAgentActivity("c1", "a1", scope);
    expect(state().typingUsers.c1 !== undefined).toBe(survives);
  });

  it("sweeps typing entries older than 5 s and agent activity older than 120 s, and nothing else", () => {
    const { clock, store, state } = setup();
    state().addTyping("c1", "old", "Old");
    state().addAgentActivity("c2", "a1", "Scout", "working", {});
    clock.advance(2_000);
    state().addTyping("c1", "recent", "Recent");
    clock.advance(4_000); // "old" is 6 s old, "recent" 4 s
    state().clearStaleTyping();
    expect(state().typingUsers.c1.map((entry) => entry.userId)).toEqual(["recent"]);

    clock.advance(94_000); // agent activity is 100 s old
    state().clearStaleTyping();
    expect(Object.keys(state().typingUsers)).toEqual(["c2"]);
    const before = store.getState();
    state().clearStaleTyping();
    expect(store.getState()).toBe(before);
    clock.advance(20_000);
    state().clearStaleTyping();
    expect(state().typingUsers).toEqual({});
  });
});

describe("TypingThrottle", () => {
  it("sends at most four signals while typing continuously for 10 s", () => {
    const clock = new ManualClock();
    const send = vi.fn(() => {
      sentAt.push(clock.now() - start);
    });
    const sentAt: number[] = [];
    const start = clock.now();
    const throttle = new TypingThrottle(send, clock);
    for (let elapsed = 0; elapsed <= 10_000; elapsed += 100) {
      throttle.changed();
      clock.advance(100);
    }
    expect(sentAt).toEqual([0, 3_100, 6_200, 9_300]);
  });

  // Regression: typing while the channel still loaded (no stream yet) silenced the signal for 3 s.
  it("sends on the next change when the first could not be sent", () => {
    const clock = new ManualClock();
    let open = false;
    const sent: number[] = [];
    const throttle = new TypingThrottle(() => {
      if (!open) return false;
      sent.push(clock.now());
    }, clock);
    throttle.changed();
    clock.advance(200);
    open = true;
    throttle.changed();
    expect(sent).toEqual([clock.now()]);
  });
});

// Fake sockets: see CableConnection.test.ts.
describe("MyPresenceHandle", () => {
  function connected() {
    const sockets = new FakeSocketFactory();
    const transport = new CableConnection({
      socketFactory: sockets.create,
      clock: new ManualClock(),
      logger: silentLogger(),
    });
    const presence = createPresenceStore();
    transport.connect("wss://h.test/cable", "tok");
    return { sockets, transport, presence };
  }

  it("sends the user's choices on the user stream and applies them locally", () => {
    const { sockets, transport, presence } = connected();
    const handle = new MyPresenceHandle(transport, presence);
    sockets.latest().welcome();
    handle.setAway();
    handle.updateCustomStatus("🎧", "Focus");
    handle.clearCustomStatus();
    handle.setAvailable();
    const actions = sockets
      .latest()
      .frames()
      .filter((frame) => frame.command === "message")
      .map((frame) => JSON.parse(frame.data as string));
    expect(actions).toEqual([
      { action: "set_away" },
      { action: "update_custom_status", emoji: "🎧", text: "Focus" },
      { action: "update_custom_status", emoji: null, text: null },
      { action: "set_available" },
    ]);
    expect(presence.getState().myStatus).toBe("online");
    expect(presence.getState().myCustomStatus).toBeNull();
  });

  it("changes local state even when the command cannot be sent, and applies presence events it receives", () => {
    const { sockets, transport, presence } = connected();
    const handle = new MyPresenceHandle(transport, presence);
    handle.setAway(); // socket not open yet: dropped
    expect(presence.getState().myStatus).toBe("away");
    sockets.latest().welcome();
    sockets.latest().receive({
      identifier: '{"channel":"Norvex::PresenceChannel"}',
      message: { type: "presence_update", userId: "u5", status: "online" },
    });
    expect(presence.getState().isOnline("u5")).toBe(true);
    expect(
      sockets
        .latest()
        .frames()
        .some((frame) => frame.command === "message"),
    ).toBe(false);
  });
});

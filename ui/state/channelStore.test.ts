import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Message } from "../api/types";
import { ManualClock } from "../realtime/testing/manualClock";
import { createChannelStore, selectDraftChannelIds, type ChannelStore } from "./channelStore";
import { LEFT_CHANNEL_WINDOW } from "./channelWindow";
import { stepsBetween } from "./messageList";
import { at, makeChannel, makeMessage } from "./testing/fixtures";

function setup() {
  const clock = new ManualClock(Date.UTC(2024, 4, 2, 12, 0, 0));
  const store = createChannelStore({ clock });
  const notified = vi.fn();
  store.subscribe(notified);
  return { clock, store, state: () => store.getState(), notified };
}

const ids = (messages: readonly Message[] | undefined) => messages?.map((message) => message.id);

describe("ChannelStore: adding messages", () => {
  it("leaves the list untouched when the id is already held, even if the new copy differs", () => {
    const { store, state, notified } = setup();
    const held = makeMessage({ id: "m1", content: "first" });
    state().addMessage("c1", held);
    const list = state().messages.c1;
    notified.mockClear();

    state().addMessage("c1", { ...held, content: "edited elsewhere" });
    expect(store.getState().messages.c1).toBe(list);
    expect(list[0].content).toBe("first");
    expect(notified).not.toHaveBeenCalled();
  });

  it("replaces the optimistic copy by the server copy, placed by the server copy's own time", () => {
    const { state } = setup();
    const before = makeMessage({ id: "m1", createdAt: at(1) });
    const after = makeMessage({ id: "m2", createdAt: at(3) });
    const optimistic = makeMessage({
      id: "temp-1714550404000",
      clientId: "k-1",
      createdAt: at(4),
      sendStatus: "pending",
    });
    for (const message of [before, after, optimistic]) state().addMessage("c1", message);

    const stored = makeMessage({ id: "m3", clientId: "k-1", createdAt: at(2) });
    state().addMessage("c1", stored);
    expect(ids(state().messages.c1)).toEqual(["m1", "m3", "m2"]);

    // The POST answer arriving after the live copy changes nothing.
    const list = state().messages.c1;
    state().addMessage("c1", { ...stored });
    expect(state().messages.c1).toBe(list);
  });

  it("drops every copy carrying the client id of the server copy", () => {
    const { state } = setup();
    // Only a list given whole can hold two copies; addMessage itself never keeps both.
    state().setMessages("c1", [
      makeMessage({ id: "temp-1", clientId: "k-9", createdAt: at(1) }),
      makeMessage({ id: "m1", createdAt: at(1) }),
      makeMessage({ id: "temp-2", clientId: "k-9", createdAt: at(3) }),
    ]);
    state().addMessage("c1", makeMessage({ id: "m2", clientId: "k-9", createdAt: at(1) }));
    expect(ids(state().messages.c1)).toEqual(["m1", "m2"]);
  });

  it.each([
    [
      "an older message goes between, after every message of the same instant",
      at(2),
      ["a", "b", "b2", "new", "c"],
    ],
    ["a newer message goes last", at(9), ["a", "b", "b2", "c", "new"]],
    ["a message older than all goes first", at(0), ["new", "a", "b", "b2", "c"]],
    ["an unreadable instant goes last", "not a date", ["a", "b", "b2", "c", "new"]],
  ])("keeps time order: %s", (_label, createdAt, expected) => {
    const { state } = setup();
    const existing = [
      makeMessage({ id: "a", createdAt: at(1) }),
      makeMessage({ id: "b", createdAt: at(2) }),
      makeMessage({ id: "b2", createdAt: at(2) }),
      makeMessage({ id: "c", createdAt: at(3) }),
    ];
    for (const message of existing) state().addMessage("c1", message);
    state().addMessage("c1", makeMessage({ id: "new", createdAt }));
    expect(ids(state().messages.c1)).toEqual(expected);
  });

  it("prepends an overlapping older page keeping only the older, unseen messages", () => {
    const { state } = setup();
    state().setMessages("c1", [makeMessage({ id: "m3" }), makeMessage({ id: "m4" })]);
    state().prependMessages("c1", [
      makeMessage({ id: "m1" }),
      makeMessage({ id: "m2" }),
      makeMessage({ id: "m3" }),
    ]);
    expect(ids(state().messages.c1)).toEqual(["m1", "m2", "m3", "m4"]);

    state().prependMessages("c2", [makeMessage({ id: "x1", channelId: "c2" })]);
    expect(ids(state().messages.c2)).toEqual(["x1"]);
  });

  it("takes a list given whole as it is", () => {
    const { state } = setup();
    const page = [
      makeMessage({ id: "z", createdAt: at(5) }),
      makeMessage({ id: "z", createdAt: at(1) }),
    ];
    state().setMessages("c1", page);
    expect(state().messages.c1).toBe(page);
  });
});

describe("ChannelStore: changing messages", () => {
  it("marks a removed message deleted and keeps its sender, time and reactions", () => {
    const { state } = setup();
    const reactions = [{ emoji: "👍", count: 1, actorIds: ["u1"] }];
    const message = makeMessage({ id: "m1", senderName: "Bob", createdAt: at(1), reactions });
    state().addMessage("c1", message);
    state().removeMessage("c1", "m1");
    expect(state().messages.c1[0]).toEqual({
      ...message,
      content: "[deleted]",
      deletedAt: "2024-05-02T12:00:00.000Z",
    });
    expect(state().messages.c1[0].reactions).toBe(reactions);
  });

  it.each([
    [
      "updateMessage",
      (store: ChannelStore) => store.getState().updateMessage("c9", "m1", { pinned: true }),
    ],
    ["removeMessage", (store: ChannelStore) => store.getState().removeMessage("c9", "m1")],
    [
      "updateMessage of an unknown id",
      (store: ChannelStore) => store.getState().updateMessage("c1", "nope", { pinned: true }),
    ],
    [
      "updateMessage writing the held values",
      (store: ChannelStore) => store.getState().updateMessage("c1", "m1", { content: "hi" }),
    ],
  ])("%s changes and creates nothing", (_label, operation) => {
    const { store, state, notified } = setup();
    state().addMessage("c1", makeMessage({ id: "m1", content: "hi" }));
    const before = state();
    notified.mockClear();
    operation(store);
    expect(store.getState()).toBe(before);
    expect(notified).not.toHaveBeenCalled();
    expect(Object.keys(store.getState().messages)).toEqual(["c1"]);
  });

  it("appends a thread reply only to a loaded reply list, once", () => {
    const { store, state } = setup();
    const reply = makeMessage({ id: "r1", parentId: "p1" });
    state().addThreadReply("p1", reply);
    expect(state().threadReplies).toEqual({});

    store.setState({ threadReplies: { p1: [] } });
    state().addThreadReply("p1", reply);
    state().addThreadReply("p1", { ...reply });
    expect(ids(state().threadReplies.p1)).toEqual(["r1"]);
  });
});

describe("ChannelStore: adding by id, unsent copies and threads", () => {
  // Regression: starting a direct conversation that already existed added a second sidebar row.
  it("adds a channel whose id is held once, refreshing the held row in place", () => {
    const { state } = setup();
    state().setChannels([makeChannel({ id: "c1" }), makeChannel({ id: "dm", name: "Léa" })]);
    state().addChannel(makeChannel({ id: "dm", name: "Léa Moreau" }));
    expect(state().channels.map((channel) => channel.id)).toEqual(["c1", "dm"]);
    expect(state().channels[1].name).toBe("Léa Moreau");
  });

  it("discards an unsent copy outright, leaving every other message as it was", () => {
    const { state } = setup();
    const kept = makeMessage({ id: "m1" });
    state().setMessages("c1", [kept, makeMessage({ id: "temp-1", sendStatus: "failed" })]);
    state().discardMessage("c1", "temp-1");
    expect(state().messages.c1).toEqual([kept]);
    expect(state().messages.c1[0]).toBe(kept);
  });

  it("replaces an optimistic reply by the server's copy with the same client id", () => {
    const { state } = setup();
    state().setThreadReplies("p1", [makeMessage({ id: "r0", parentId: "p1", createdAt: at(1) })]);
    state().addThreadReply("p1", makeMessage({ id: "temp-9", clientId: "k", createdAt: at(2) }));
    state().updateThreadReply("p1", "temp-9", { sendStatus: "failed" });
    expect(state().threadReplies.p1[1].sendStatus).toBe("failed");
    state().addThreadReply("p1", makeMessage({ id: "r1", clientId: "k", createdAt: at(2) }));
    expect(ids(state().threadReplies.p1)).toEqual(["r0", "r1"]);
    state().discardThreadReply("p1", "r0");
    expect(ids(state().threadReplies.p1)).toEqual(["r1"]);
  });
});

describe("ChannelStore: identity of unchanged records", () => {
  let store: ChannelStore;
  beforeEach(() => {
    store = setup().store;
    const state = store.getState();
    state.setChannels([makeChannel({ id: "c1" }), makeChannel({ id: "c2" })]);
    for (let second = 0; second < 5; second += 1) {
      state.addMessage(
        "c1",
        makeMessage({ id: `c1-${second}`, channelId: "c1", createdAt: at(second) }),
      );
      state.addMessage(
        "c2",
        makeMessage({ id: `c2-${second}`, channelId: "c2", createdAt: at(second) }),
      );
    }
  });

  // Each operation, and the one record it may replace.
  it.each<[string, (store: ChannelStore) => void, string | null]>([
    [
      "addMessage",
      (s) => s.getState().addMessage("c1", makeMessage({ id: "new", createdAt: at(2) })),
      null,
    ],
    ["updateMessage", (s) => s.getState().updateMessage("c1", "c1-2", { pinned: true }), "c1-2"],
    ["removeMessage", (s) => s.getState().removeMessage("c2", "c2-4"), "c2-4"],
    [
      "prependMessages",
      (s) => s.getState().prependMessages("c1", [makeMessage({ id: "old" })]),
      null,
    ],
    ["updateChannel", (s) => s.getState().updateChannel("c2", { topic: "t" }), "c2"],
    ["addChannel", (s) => s.getState().addChannel(makeChannel({ id: "c3" })), null],
    ["removeChannel", (s) => s.getState().removeChannel("c1"), null],
    ["setUnreadCount", (s) => s.getState().setUnreadCount("c1", 3), null],
    ["bumpMembersVersion", (s) => s.getState().bumpMembersVersion("c1"), null],
    [
      "setChannels with the same data",
      (s) => s.getState().setChannels(s.getState().channels.map((c) => ({ ...c }))),
      null,
    ],
  ])("%s leaves every other message and channel record identical", (_label, operation, changed) => {
    const before = store.getState();
    const records = [...before.channels, ...Object.values(before.messages).flat()];
    operation(store);
    const after = store.getState();
    const now = new Map<string, unknown>(
      [...after.channels, ...Object.values(after.messages).flat()].map((record) => [
        record.id,
        record,
      ]),
    );
    for (const record of records) {
      if (record.id === changed) expect(now.get(record.id)).not.toBe(record);
      else if (now.has(record.id)) expect(now.get(record.id)).toBe(record);
    }
  });
});

describe("ChannelStore: channels", () => {
  it("keeps held last-message fields where the new list leaves them empty, each on its own", () => {
    const { state } = setup();
    state().setChannels([
      makeChannel({
        id: "c1",
        lastMessagePreview: "old",
        lastMessageSenderName: "Ann",
        lastMessageAt: at(1),
      }),
    ]);
    state().setChannels([
      makeChannel({
        id: "c1",
        lastMessagePreview: null,
        lastMessageSenderName: "Bea",
        lastMessageAt: at(5),
      }),
      makeChannel({ id: "c2", lastMessagePreview: null }),
    ]);
    const [first, second] = state().channels;
    expect([first.lastMessagePreview, first.lastMessageSenderName, first.lastMessageAt]).toEqual([
      "old",
      "Bea",
      at(5),
    ]);
    expect(second.lastMessagePreview).toBeNull();
  });

  it("puts added channels in front, merges updates and keeps messages of a removed channel", () => {
    const { state } = setup();
    state().setChannels([makeChannel({ id: "c1" })]);
    state().addChannel(makeChannel({ id: "c2" }));
    state().addMessage("c1", makeMessage({ id: "m1" }));
    state().updateChannel("c1", { topic: "news" });
    state().updateChannel("unknown", { topic: "x" });
    state().removeChannel("c1");
    expect(state().channels.map((channel) => channel.id)).toEqual(["c2"]);
    expect(ids(state().messages.c1)).toEqual(["m1"]);
  });
});

describe("ChannelStore: counters", () => {
  it("clears both counters of a channel and sums only unread counts", () => {
    const { state } = setup();
    state().setUnreadCount("c1", 4);
    state().setMentionCount("c1", 2);
    state().setUnreadCount("c2", 3);
    state().setUnreadCount("c3", 0);
    expect(state().totalUnreadCount()).toBe(7);
    state().clearUnreadCount("c1");
    expect(state().unreadCounts).toEqual({ c2: 3, c3: 0 });
    expect(state().mentionCounts).toEqual({});
    expect(state().totalUnreadCount()).toBe(3);
  });

  it("raises change counters from zero", () => {
    const { state } = setup();
    state().bumpAttachmentsVersion("c1");
    state().bumpAttachmentsVersion("c1");
    state().bumpMembersVersion("c2");
    expect(state().attachmentsVersion).toEqual({ c1: 2 });
    expect(state().membersVersion).toEqual({ c2: 1 });
  });
});

describe("ChannelStore: drafts", () => {
  beforeEach(() => localStorage.clear());

  it("loads non-empty drafts from local storage and names each channel once", () => {
    const channel = "0f3c9a2e-1111-4222-8333-444455556666";
    localStorage.setItem(`norvex_draft_${channel}`, "hello");
    localStorage.setItem(`norvex_draft_${channel}_aaaa-bbbb`, "reply");
    localStorage.setItem("norvex_draft_bbbb", "");
    localStorage.setItem("norvex_tokens", "not a draft");
    const store = createChannelStore();
    store.getState().loadDraftsFromStorage();
    expect(store.getState().drafts).toEqual({
      [`norvex_draft_${channel}`]: "hello",
      [`norvex_draft_${channel}_aaaa-bbbb`]: "reply",
    });
    expect(store.getState().draftChannelIds()).toEqual([channel]);
    expect(selectDraftChannelIds(store.getState())).toBe(selectDraftChannelIds(store.getState()));
  });

  it("holds only non-blank drafts", () => {
    const { state } = setup();
    state().setDraft("norvex_draft_c1", "text");
    state().setDraft("norvex_draft_c1", "   ");
    expect(state().drafts).toEqual({});
  });
});

describe("ChannelStore: channels left keep their newest page", () => {
  /** `count` read messages of a channel, oldest first, one second apart. */
  const history = (channelId: string, count: number) =>
    Array.from({ length: count }, (_, n) =>
      makeMessage({ id: `${channelId}-${n}`, channelId, createdAt: at(n) }),
    );

  it("cuts a channel to its newest page when another opens, keeping unsent copies and the open one whole", () => {
    const { state } = setup();
    const a = history("a", 120);
    const failed = makeMessage({
      id: "temp-1714550404000",
      channelId: "a",
      clientId: "k-1",
      createdAt: at(10),
      sendStatus: "failed",
    });
    state().setMessages("a", [...a.slice(0, 11), failed, ...a.slice(11)]);
    state().setMessages("b", history("b", 80));
    state().setActiveChannel("a");
    expect(state().messages.a).toHaveLength(121);
    expect(state().messages.b).toHaveLength(LEFT_CHANNEL_WINDOW);

    state().setActiveChannel("b");
    expect(ids(state().messages.a)).toEqual([
      "temp-1714550404000",
      ...a.slice(-LEFT_CHANNEL_WINDOW).map((message) => message.id),
    ]);
    // The open channel pages back as far as its reader goes.
    state().prependMessages("b", history("older-b", 30));
    expect(state().messages.b).toHaveLength(LEFT_CHANNEL_WINDOW + 30);
  });

  it("holds a bounded number of messages however many long channels were visited", () => {
    const { state } = setup();
    for (let n = 0; n < 30; n += 1) {
      state().setActiveChannel(`c${n}`);
      state().setMessages(`c${n}`, history(`c${n}`, 400));
    }
    const held = Object.values(state().messages).reduce((sum, list) => sum + list.length, 0);
    expect(held).toBe(29 * LEFT_CHANNEL_WINDOW + 400);
  });

  it.each([
    ["the page closes without another opening (a remount)", [null, "a"]],
    ["the same channel is claimed again", ["a"]],
  ])("cuts nothing when %s", (_label, steps) => {
    const { state } = setup();
    state().setMessages("a", history("a", 120));
    state().setActiveChannel("a");
    const list = state().messages.a;
    for (const step of steps) state().setActiveChannel(step);
    expect(state().messages.a).toBe(list);
  });

  it("drops an older page landing after its channel was left, and takes older pages again once it reopens", () => {
    const { state } = setup();
    const a = history("a", 200);
    state().setMessages("a", a.slice(100));
    state().setActiveChannel("a");
    state().setActiveChannel("b");
    const cut = state().messages.a;
    // Asked before the cut (before a-100): it would leave a hole before the kept page.
    state().prependMessages("a", a.slice(50, 100));
    expect(state().messages.a).toBe(cut);

    state().setActiveChannel("a");
    state().prependMessages("a", a.slice(100, 150));
    expect(ids(state().messages.a)).toEqual(a.slice(100).map((message) => message.id));
  });

  it("keeps only the open channel's threads", () => {
    const { state } = setup();
    const a = history("a", 60);
    const b = history("b", 3);
    state().setMessages("a", a);
    state().setMessages("b", b);
    state().setActiveChannel("a");
    // A thread of a's oldest message (cut later) and one of b's, each with its replies loaded.
    state().setThreadReplies(a[0].id, [makeMessage({ channelId: "a", parentId: a[0].id })]);
    state().setThreadReplies(a[59].id, []);
    state().setThreadReplies(b[0].id, [makeMessage({ channelId: "b", parentId: b[0].id })]);

    state().setActiveChannel("b");
    expect(Object.keys(state().threadReplies)).toEqual([b[0].id]);
  });

  it("still adds a live message in one step to a cut list", () => {
    const { state } = setup();
    state().setMessages("a", history("a", 120));
    state().setActiveChannel("a");
    state().setActiveChannel("b");
    const cut = state().messages.a;
    state().addMessage("a", makeMessage({ id: "late", channelId: "a", createdAt: at(500) }));
    expect(stepsBetween(cut, state().messages.a)).toEqual([
      { kind: "append", message: state().messages.a[LEFT_CHANNEL_WINDOW] },
    ]);
    // Its id set is whole: a repeated event changes nothing.
    const list = state().messages.a;
    state().addMessage("a", makeMessage({ id: "a-119", channelId: "a", createdAt: at(119) }));
    expect(state().messages.a).toBe(list);
  });
});

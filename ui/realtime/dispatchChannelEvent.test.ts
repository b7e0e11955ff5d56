import { describe, expect, it, vi } from "vitest";
import type { Message } from "../api/types";
import { AGENT_ID, USER_ID, at, makeChannel, makeMessage } from "../state/testing/fixtures";
import type { ChannelEvent } from "./channelEvents";
import { dispatchChannelEvent, type DispatchOptions } from "./dispatchChannelEvent";
import { messagePreview } from "./messagePreview";
import { freshStores } from "./testing/stores";

const CHANNEL_STREAM: DispatchOptions = {
  channelId: "c1",
  currentUserId: USER_ID,
  routeThreadReplies: true,
  bumpAttachmentsVersion: true,
  bumpMembersVersion: true,
};

function setup(options: DispatchOptions = CHANNEL_STREAM) {
  const stores = freshStores();
  const { channels, presence, projectActivity, clock } = stores;
  channels.getState().setChannels([makeChannel({ id: "c1", lastMessagePreview: "before" })]);
  // As the channel stream does: one record of counted replies per subscription.
  const resolvedOptions = { ...options, clock, countedReplyIds: new Set<string>() };
  const dispatch = (event: ChannelEvent) =>
    dispatchChannelEvent(channels, presence, event, projectActivity, resolvedOptions);
  return { ...stores, dispatch, channel: () => channels.getState().channels[0] };
}

const listOf = (stores: ReturnType<typeof setup>, channelId = "c1") =>
  stores.channels.getState().messages[channelId]?.map((message) => message.id);

describe("dispatchChannelEvent: new messages", () => {
  it("adds the message and sets the channel's last-message fields from it", () => {
    const stores = setup();
    const message = makeMessage({
      id: "m1",
      content: "Hi @[Bob](0a1b-2c) **look**",
      senderName: "Ann",
      createdAt: at(3),
    });
    stores.dispatch({ type: "new_message", seq: 1, message });
    expect(listOf(stores)).toEqual(["m1"]);
    expect(stores.channel()).toMatchObject({
      lastMessageAt: at(3),
      lastMessagePreview: "Hi Bob look",
      lastMessageSenderName: "Ann",
    });
  });

  it("registers an agent sender even when the message is addressed to someone else, and shows it nowhere", () => {
    const stores = setup();
    const message = makeMessage({
      senderId: AGENT_ID,
      senderType: "Agents::Agent",
      metadata: { visibleTo: "someone-else" },
    });
    stores.dispatch({ type: "new_message", message });
    expect(stores.presence.getState().isAgent(AGENT_ID)).toBe(true);
    expect(listOf(stores)).toBeUndefined();
    expect(stores.channel().lastMessagePreview).toBe("before");
  });

  it("shows a message addressed to the current user", () => {
    const stores = setup();
    stores.dispatch({
      type: "new_message",
      message: makeMessage({ id: "m1", metadata: { visible_to: USER_ID } }),
    });
    expect(listOf(stores)).toEqual(["m1"]);
  });

  it("routes a thread reply on the channel stream to its parent's counter, not to the list or preview", () => {
    const stores = setup();
    const parent = makeMessage({ id: "p1", threadRepliesCount: 2 });
    stores.channels.getState().addMessage("c1", parent);
    stores.channels.setState({ threadReplies: { p1: [] } });
    const reply = makeMessage({ id: "r1", parentId: "p1", content: "reply" });
    stores.dispatch({ type: "new_message", seq: 5, message: reply });
    // Regression: a catch-up replay of the same reply used to raise the counter again.
    stores.dispatch({ type: "new_message", seq: 5, message: reply });

    const state = stores.channels.getState();
    expect(listOf(stores)).toEqual(["p1"]);
    expect(state.messages.c1[0].threadRepliesCount).toBe(3);
    expect(state.threadReplies.p1.map((message) => message.id)).toEqual(["r1"]);
    expect(stores.channel().lastMessagePreview).toBe("before");
  });

  it("adds a thread reply arriving on the user stream to the main list, leaving the preview alone", () => {
    const stores = setup({});
    stores.dispatch({ type: "new_message", message: makeMessage({ id: "r1", parentId: "p1" }) });
    expect(listOf(stores)).toEqual(["r1"]);
    expect(stores.channel().lastMessagePreview).toBe("before");
  });

  it("raises the attachments version only on the channel stream", () => {
    const attachment = { id: "f1", name: "plan.pdf", url: "/files/f1" };
    for (const [options, expected] of [
      [CHANNEL_STREAM, { c1: 1 }],
      [{}, {}],
    ] as const) {
      const stores = setup(options);
      stores.dispatch({ type: "new_message", message: makeMessage({ attachments: [attachment] }) });
      stores.dispatch({ type: "new_message", message: makeMessage({ attachments: [] }) });
      expect(stores.channels.getState().attachmentsVersion).toEqual(expected);
    }
  });

  // Regression: catch-up replays an older message after a newer live one; the sidebar used to
  // show the older message as the last one.
  it("never moves the last-message fields back to an older message", () => {
    const stores = setup();
    stores.dispatch({
      type: "new_message",
      message: makeMessage({ content: "newest", createdAt: at(9) }),
    });
    stores.dispatch({
      type: "new_message",
      message: makeMessage({ content: "older", createdAt: at(4) }),
    });
    expect(stores.channel()).toMatchObject({ lastMessagePreview: "newest", lastMessageAt: at(9) });
  });
});

describe("dispatchChannelEvent: message changes", () => {
  function withMessage(overrides: Partial<Message> = {}) {
    const stores = setup();
    const message = makeMessage({ id: "m1", content: "hello", ...overrides });
    stores.channels.getState().addMessage("c1", message);
    const held = () => stores.channels.getState().messages.c1[0];
    return { ...stores, message, held };
  }

  it("merges an updated message, marks a deleted one and sets the pin flag", () => {
    const stores = withMessage();
    stores.dispatch({
      type: "message_updated",
      message: { ...stores.message, content: "edited", editedAt: at(5) },
    });
    expect(stores.held()).toMatchObject({ content: "edited", editedAt: at(5) });
    stores.dispatch({ type: "message_pinned", channelId: "c1", messageId: "m1" });
    expect(stores.held().pinned).toBe(true);
    stores.dispatch({ type: "message_unpinned", channelId: "c1", messageId: "m1" });
    expect(stores.held().pinned).toBe(false);
    stores.dispatch({ type: "message_deleted", channelId: "c1", messageId: "m1" });
    expect(stores.held()).toMatchObject({
      content: "[deleted]",
      deletedAt: "2024-05-02T12:00:00.000Z",
    });
  });

  it("counts a reaction added twice by the same actor once, and drops it when its last actor removes it", () => {
    const stores = withMessage({
      reactions: [{ emoji: "🎉", count: 1, actorIds: ["u9"] }],
    });
    const event = { channelId: "c1", messageId: "m1", emoji: "👍", actorId: "u1" };
    stores.dispatch({ type: "reaction_added", ...event });
    const afterFirst = stores.held();
    stores.dispatch({ type: "reaction_added", ...event });
    expect(stores.held()).toBe(afterFirst);
    stores.dispatch({ type: "reaction_added", ...event, actorId: "u2" });
    expect(stores.held().reactions).toEqual([
      { emoji: "🎉", count: 1, actorIds: ["u9"] },
      { emoji: "👍", count: 2, actorIds: ["u1", "u2"] },
    ]);
    stores.dispatch({ type: "reaction_removed", ...event });
    stores.dispatch({ type: "reaction_removed", ...event, actorId: "u2" });
    expect(stores.held().reactions).toEqual([{ emoji: "🎉", count: 1, actorIds: ["u9"] }]);
  });

  it.each<[string, ChannelEvent]>([
    [
      "an update of a message not held",
      { type: "message_updated", message: makeMessage({ id: "zz" }) },
    ],
    [
      "a deletion in another channel",
      { type: "message_deleted", channelId: "c2", messageId: "m1" },
    ],
    [
      "a reaction to a message not held",
      { type: "reaction_added", channelId: "c1", messageId: "zz", emoji: "👍", actorId: "u1" },
    ],
    [
      "a reaction without an actor",
      { type: "reaction_added", channelId: "c1", messageId: "m1", emoji: "👍" },
    ],
    ["a new message that is not an object", { type: "new_message", message: "oops" }],
    ["a pin without a message id", { type: "message_pinned", channelId: "c1" }],
    ["an unknown type", { type: "weather_report", channelId: "c1" }],
  ])("changes nothing for %s", (_label, event) => {
    const stores = withMessage();
    const before = stores.channels.getState();
    stores.dispatch(event);
    expect(stores.channels.getState()).toBe(before);
  });
});

describe("dispatchChannelEvent: counters and read state", () => {
  it("sets counters and the last-message fields from an unread update", () => {
    const stores = setup({});
    stores.dispatch({
      type: "unread_update",
      channelId: "c1",
      count: 4,
      mentions: 1,
      lastMessage: { at: at(7), preview: "see you", senderName: "Bea" },
    });
    const state = stores.channels.getState();
    expect([state.unreadCounts.c1, state.mentionCounts.c1]).toEqual([4, 1]);
    expect(stores.channel()).toMatchObject({
      lastMessageAt: at(7),
      lastMessagePreview: "see you",
      lastMessageSenderName: "Bea",
    });
  });

  it("leaves counters alone for an unread update older than the read cursor, but still takes its last message", () => {
    const stores = setup({});
    stores.channels.getState().setReadCursor("c1", at(10));
    stores.channels.getState().setUnreadCount("c1", 0);
    stores.dispatch({
      type: "unread_update",
      channelId: "c1",
      count: 3,
      lastReadAt: at(5),
      lastMessage: { at: at(6), preview: "late", senderName: "Cy" },
    });
    expect(stores.channels.getState().unreadCounts.c1).toBe(0);
    expect(stores.channel().lastMessagePreview).toBe("late");
  });

  it("follows the muted flag of an unread update only when it differs", () => {
    const stores = setup({});
    stores.dispatch({ type: "unread_update", channelId: "c1", muted: true });
    expect(stores.channel().notificationPreference).toBe("muted");
    stores.channels.getState().updateChannel("c1", { notificationPreference: "mentions_only" });
    stores.dispatch({ type: "unread_update", channelId: "c1", muted: false });
    expect(stores.channel().notificationPreference).toBe("mentions_only");
    stores.dispatch({ type: "unread_update", channelId: "c1", muted: true });
    stores.dispatch({ type: "unread_update", channelId: "c1", muted: false });
    expect(stores.channel().notificationPreference).toBe("all_messages");
  });

  it("asks for a channel it does not hold only when it has unread messages", () => {
    const onMissingChannel = vi.fn();
    const stores = setup({ onMissingChannel });
    stores.dispatch({ type: "unread_update", channelId: "c9", count: 0 });
    stores.dispatch({ type: "unread_update", channelId: "c1", count: 2 });
    stores.dispatch({ type: "unread_update", channelId: "c9", count: 2 });
    expect(onMissingChannel).toHaveBeenCalledExactlyOnceWith("c9");
  });

  it("ignores a read-state update older than the cursor and applies a newer one", () => {
    const stores = setup({});
    stores.dispatch({
      type: "read_state_update",
      channelId: "c1",
      lastReadAt: at(10),
      count: 0,
      mentions: 0,
    });
    stores.dispatch({ type: "read_state_update", channelId: "c1", lastReadAt: at(2), count: 8 });
    let state = stores.channels.getState();
    expect([state.readCursors.c1, state.unreadCounts.c1, state.mentionCounts.c1]).toEqual([
      at(10),
      0,
      0,
    ]);
    stores.dispatch({ type: "read_state_update", channelId: "c1", lastReadAt: at(12), count: 1 });
    state = stores.channels.getState();
    expect([state.readCursors.c1, state.unreadCounts.c1]).toEqual([at(12), 1]);
  });
});

describe("dispatchChannelEvent: channel list", () => {
  it("adds a new channel in front once, with its unread count, and registers a direct conversation's agent", () => {
    const stores = setup({});
    const direct = makeChannel({
      id: "d1",
      channelType: "direct",
      otherMemberId: AGENT_ID,
      otherMemberType: "Agents::Agent",
    });
    stores.dispatch({ type: "channel_added", channel: direct, unreadCount: 2 });
    stores.dispatch({ type: "channel_added", channel: { ...direct }, unreadCount: 0 });
    const state = stores.channels.getState();
    expect(state.channels.map((channel) => channel.id)).toEqual(["d1", "c1"]);
    expect(state.unreadCounts.d1).toBe(2);
    expect(stores.presence.getState().isAgent(AGENT_ID)).toBe(true);
  });

  it("merges channel updates and removes archived or removed channels", () => {
    const stores = setup({});
    stores.dispatch({ type: "channel_updated", channelId: "c1", channel: { topic: "launch" } });
    expect(stores.channel().topic).toBe("launch");
    stores.dispatch({ type: "channel_archived", channelId: "c1" });
    expect(stores.channels.getState().channels).toEqual([]);
  });

  it("raises the members version on the channel stream only, using the open channel by default", () => {
    const stores = setup();
    stores.dispatch({ type: "member_joined" });
    stores.dispatch({ type: "member_left", channelId: "c2" });
    expect(stores.channels.getState().membersVersion).toEqual({ c1: 1, c2: 1 });
    const userStream = setup({});
    userStream.dispatch({ type: "member_joined", channelId: "c1" });
    expect(userStream.channels.getState().membersVersion).toEqual({});
  });
});

describe("dispatchChannelEvent: typing, agents and projects", () => {
  it("records typing and agent activity in the open channel when the event names none", () => {
    const stores = setup();
    stores.dispatch({ type: "typing", userId: "u1", userName: "Ann" });
    stores.dispatch({
      type: "agent_activity",
      agentId: AGENT_ID,
      agentName: "Scout",
      status: "searching",
      note: "Reading the docs",
      missionId: "mi1",
      runId: "r1",
    });
    expect(stores.presence.getState().typingUsers.c1).toEqual([
      { userId: "u1", userName: "Ann", timestamp: stores.clock.now(), kind: "typing" },
      {
        userId: AGENT_ID,
        userName: "Scout",
        timestamp: stores.clock.now(),
        status: "searching",
        kind: "agent_activity",
        label: "Reading the docs",
        missionId: "mi1",
        runId: "r1",
      },
    ]);
    stores.dispatch({ type: "agent_activity_end", agentId: AGENT_ID, missionId: "mi1" });
    expect(stores.presence.getState().typingUsers.c1.map((entry) => entry.userId)).toEqual(["u1"]);
  });

  it("shows a project's activity and clears it 3 s after it is done", () => {
    const stores = setup();
    const activity = {
      projectId: "p1",
      projectLabel: "Site",
      projectStatus: "running",
      progress: { done: 1, total: 4 },
      tickets: [{ id: "t1", title: "Draft", status: "open" }],
    };
    stores.dispatch({ type: "activity_update", activity });
    const projects = () => stores.projectActivity.getState();
    expect(projects().projects.c1).toEqual({
      id: "p1",
      label: "Site",
      status: "running",
      progress: { done: 1, total: 4 },
    });
    expect(projects().tickets.p1).toHaveLength(1);

    stores.dispatch({
      type: "activity_update",
      activity: { ...activity, projectStatus: "done", tickets: undefined },
    });
    expect(projects().tickets.p1).toEqual([]);
    stores.clock.advance(2_999);
    expect(projects().projects.c1?.status).toBe("done");
    stores.clock.advance(1);
    expect(projects().projects.c1).toBeUndefined();
  });

  // Regression: servers finish projects with "completed"; only "done" and "cancelled" cleared.
  it.each([
    ["completed", true],
    ["failed", true],
    ["archived", true],
    ["cancelled", true],
    ["pending_approval", false],
    ["in_progress", false],
  ])("clears a project whose status is %s after 3 s: %s", (projectStatus, cleared) => {
    const stores = setup();
    stores.dispatch({
      type: "activity_update",
      activity: { projectId: "p1", projectLabel: "Site", projectStatus },
    });
    stores.clock.advance(3_000);
    expect(stores.projectActivity.getState().projects.c1 === undefined).toBe(cleared);
  });

  // Regression: the delayed clear of a finished project used to wipe a project started meanwhile.
  it("keeps a project started in the channel while the previous one was lingering", () => {
    const stores = setup();
    stores.dispatch({
      type: "activity_update",
      activity: { projectId: "p1", projectLabel: "Old", projectStatus: "cancelled" },
    });
    stores.dispatch({
      type: "activity_update",
      activity: { projectId: "p2", projectLabel: "New", projectStatus: "running" },
    });
    stores.clock.advance(5_000);
    expect(stores.projectActivity.getState().projects.c1?.id).toBe("p2");
  });

  it("ignores project activity on the user stream, which has no project store", () => {
    const { channels, presence } = freshStores();
    expect(() =>
      dispatchChannelEvent(channels, presence, {
        type: "activity_update",
        channelId: "c1",
        activity: { projectId: "p1" },
      }),
    ).not.toThrow();
  });
});

describe("messagePreview", () => {
  it.each([
    [
      "mentions become their labels",
      "Hi @[Ann](0a-1b), see +[Plan](ff00) in #[general](abc-1)",
      "Hi Ann, see Plan in general",
    ],
    [
      "marks and white space runs go",
      "> **bold**  _it_\n\n`code` ~x~ # title",
      "bold it code x title",
    ],
    ["absent text is empty", undefined, ""],
    ["80 characters stay whole", "a".repeat(80), "a".repeat(80)],
    ["81 characters keep 79 and an ellipsis", "b".repeat(81), `${"b".repeat(79)}…`],
  ])("%s", (_label, text, expected) => {
    expect(messagePreview(text)).toBe(expected);
  });
});

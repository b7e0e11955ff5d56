import { afterEach, describe, expect, it, vi } from "vitest";
import type { ChannelSnapshot, Message, MessagePage } from "../../api/types";
import { createChannelStore } from "../../state/channelStore";
import { createPresenceStore } from "../../realtime/presenceStore";
import { dispatchChannelEvent } from "../../realtime/dispatchChannelEvent";
import {
  loadOlder,
  loadSnapshot,
  MARK_READ_SPACING_MS,
  markRead,
  messageToMarkRead,
  reloadNewest,
  type MarkReadInputs,
  type ReadPathApi,
} from "./readPath";

const READ_AT = "2026-06-10T10:00:00Z";

// A fake server: these functions only decide what to ask and how to store the answer.
function message(id: string): Message {
  return {
    id,
    channelId: "c1",
    senderId: "u2",
    senderName: "Léo",
    senderType: "User",
    content: id,
    messageType: "text",
    createdAt: "2026-06-10T10:00:00Z",
    threadRepliesCount: 0,
    reactions: [],
    attachments: [],
  };
}

function fakeApi(answers: Partial<{ show: ChannelSnapshot; page: MessagePage; fail: boolean }>) {
  const calls: string[] = [];
  const api: ReadPathApi = {
    show: async (channelId) => {
      calls.push(`show ${channelId}`);
      if (answers.fail || !answers.show) throw new Error("refused");
      return answers.show;
    },
    messages: async (channelId, query = {}) => {
      calls.push(`messages ${channelId} before=${query.before ?? "-"} limit=${query.limit}`);
      if (answers.fail || !answers.page) throw new Error("refused");
      return answers.page;
    },
    markRead: async (channelId, messageId) => {
      calls.push(`markRead ${channelId} ${messageId}`);
      if (answers.fail) throw new Error("refused");
    },
  };
  return { api, calls };
}

describe("loading a channel", () => {
  it("stores the snapshot's messages and hands back its markers", async () => {
    const channels = createChannelStore();
    const { api } = fakeApi({
      show: { messages: [message("m1")], hasMore: false, lastReadMessageId: "m0", eventsSeq: 7 },
    });
    const result = await loadSnapshot({ api, channels }, "c1");
    expect(result).toEqual({ hasMore: false, lastReadMessageId: "m0", eventsSeq: 7 });
    expect(channels.getState().messages.c1.map((m) => m.id)).toEqual(["m1"]);
  });

  it("answers nothing and stores nothing when the server refuses", async () => {
    const channels = createChannelStore();
    const { api } = fakeApi({ fail: true });
    expect(await loadSnapshot({ api, channels }, "c1")).toBeNull();
    expect(channels.getState().messages.c1).toBeUndefined();
  });

  it("replaces the window by a newest page that does not meet it (more than a page was missed)", async () => {
    const channels = createChannelStore();
    channels.getState().setMessages("c1", [message("old")]);
    const { api, calls } = fakeApi({ page: { messages: [message("new")], hasMore: true } });
    expect(await reloadNewest({ api, channels }, "c1")).toEqual({ hasMore: true });
    expect(calls).toEqual(["messages c1 before=- limit=50"]);
    expect(channels.getState().messages.c1.map((m) => m.id)).toEqual(["new"]);
  });
});

// Regression: a reload replaced the window, cutting loaded history to one page and erasing
// messages that arrived live while the page was on its way.
describe("reloading the newest page merges into what is held", () => {
  const timed = (id: string, minute: number): Message => ({
    ...message(id),
    createdAt: new Date(Date.UTC(2026, 5, 10, 10, minute)).toISOString(),
  });

  it("keeps older pages and a message that arrived live during a slow reload", async () => {
    const channels = createChannelStore();
    const older = Array.from({ length: 200 }, (_, i) => timed(`h${i}`, 0));
    channels.getState().setMessages("c1", [...older, timed("p1", 1), timed("p2", 2)]);
    let answer = (_page: MessagePage) => undefined as void;
    const api: ReadPathApi = {
      ...fakeApi({}).api,
      messages: () => new Promise((resolve) => (answer = resolve)),
    };
    const reloading = reloadNewest({ api, channels }, "c1");
    channels.getState().addMessage("c1", timed("live", 5));
    answer({ messages: [timed("p1", 1), { ...timed("p2", 2), content: "edited" }], hasMore: true });
    expect(await reloading).toEqual({ hasMore: null });
    const ids = channels.getState().messages.c1.map((m) => m.id);
    expect(ids).toHaveLength(203);
    expect(ids.slice(-3)).toEqual(["p1", "p2", "live"]);
    expect(channels.getState().messages.c1.at(-2)?.content).toBe("edited");
  });

  it("keeps pending and failed sends that the page does not hold, drops one it does", async () => {
    const channels = createChannelStore();
    const pending = { ...timed("temp-1", 3), clientId: "k1", sendStatus: "pending" as const };
    const failed = { ...timed("temp-2", 4), clientId: "k2", sendStatus: "failed" as const };
    channels.getState().setMessages("c1", [timed("p1", 1), pending, failed]);
    const stored = { ...timed("s1", 3), clientId: "k1" };
    const { api } = fakeApi({ page: { messages: [timed("p1", 1), stored], hasMore: false } });
    expect(await reloadNewest({ api, channels }, "c1")).toEqual({ hasMore: false });
    expect(channels.getState().messages.c1.map((m) => m.id)).toEqual(["p1", "s1", "temp-2"]);
  });

  it("leaves the list untouched (same identity) when nothing changed", async () => {
    const channels = createChannelStore();
    channels.getState().setMessages("c1", [timed("p1", 1), timed("p2", 2)]);
    const before = channels.getState().messages.c1;
    const { api } = fakeApi({
      page: { messages: [timed("p1", 1), timed("p2", 2)], hasMore: false },
    });
    await reloadNewest({ api, channels }, "c1");
    expect(channels.getState().messages.c1).toBe(before);
  });
});

describe("loading older pages", () => {
  it("asks for the page before the oldest held message and prepends it", async () => {
    const channels = createChannelStore();
    channels.getState().setMessages("c1", [message("m5"), message("m6")]);
    const { api, calls } = fakeApi({ page: { messages: [message("m4")], hasMore: false } });
    expect(await loadOlder({ api, channels }, "c1")).toBe(false);
    expect(calls).toEqual(["messages c1 before=m5 limit=50"]);
    expect(channels.getState().messages.c1.map((m) => m.id)).toEqual(["m4", "m5", "m6"]);
  });

  it("pages from the oldest stored message, not from an unsent copy kept before it", async () => {
    const channels = createChannelStore();
    const unsent: Message = { ...message("temp-1"), sendStatus: "failed" };
    channels.getState().setMessages("c1", [unsent, message("m5"), message("m6")]);
    const { api, calls } = fakeApi({ page: { messages: [message("m4")], hasMore: true } });
    expect(await loadOlder({ api, channels }, "c1")).toBe(true);
    expect(calls).toEqual(["messages c1 before=m5 limit=50"]);
    expect(channels.getState().messages.c1.map((m) => m.id)).toEqual(["m4", "temp-1", "m5", "m6"]);
  });

  it("drops a page whose place is gone (the list was cut or replaced while it was asked)", async () => {
    const channels = createChannelStore();
    channels.getState().setMessages("c1", [message("m5"), message("m6")]);
    let answer: (page: MessagePage) => void = () => undefined;
    const asked: string[] = [];
    const api: ReadPathApi = {
      ...fakeApi({}).api,
      messages: (channelId, query = {}) => {
        asked.push(`${channelId} before=${query.before ?? "-"}`);
        return new Promise<MessagePage>((resolve) => (answer = resolve));
      },
    };
    const loading = loadOlder({ api, channels }, "c1");
    // Meanwhile the held window became newer pages only (m5 is no longer its oldest).
    channels.getState().setMessages("c1", [message("m9"), message("m10")]);
    answer({ messages: [message("m4")], hasMore: true });
    await loading;
    expect(asked).toEqual(["c1 before=m5"]);
    expect(channels.getState().messages.c1.map((m) => m.id)).toEqual(["m9", "m10"]);
  });

  it("asks nothing with an empty list", async () => {
    const { api, calls } = fakeApi({ page: { messages: [], hasMore: false } });
    expect(await loadOlder({ api, channels: createChannelStore() }, "c1")).toBeNull();
    expect(calls).toEqual([]);
  });
});

describe("mark-read decision", () => {
  const base: MarkReadInputs = {
    messages: [message("m1"), message("m2")],
    documentHasFocus: true,
    isMissionChannel: false,
    atBottom: true,
    activeTab: "messages",
    lastMarkedId: null,
  };
  it.each([
    { name: "marks the newest message at the bottom with focus", change: {}, due: "m2" },
    { name: "waits for the window's focus", change: { documentHasFocus: false }, due: null },
    { name: "waits for the bottom", change: { atBottom: false }, due: null },
    { name: "waits for the messages tab", change: { activeTab: "documents" }, due: null },
    {
      name: "does not wait for bottom or tab in a mission channel",
      change: { isMissionChannel: true, atBottom: false, activeTab: "documents" },
      due: "m2",
    },
    { name: "sends once per newest message", change: { lastMarkedId: "m2" }, due: null },
    {
      name: "skips an optimistic newest message",
      change: { messages: [message("m1"), message("temp-1")] },
      due: null,
    },
    { name: "has nothing to mark in an empty list", change: { messages: [] }, due: null },
  ] as { name: string; change: Partial<MarkReadInputs>; due: string | null }[])(
    "$name",
    ({ change, due }) => {
      expect(messageToMarkRead({ ...base, ...change })).toBe(due);
    },
  );

  it("clears the counters even when the server refuses", async () => {
    const channels = createChannelStore();
    channels.getState().setUnreadCount("c1", 3);
    channels.getState().setMentionCount("c1", 1);
    const { api, calls } = fakeApi({ fail: true });
    markRead({ api, channels }, "c1", "m2", READ_AT);
    await Promise.resolve();
    expect(calls).toEqual(["markRead c1 m2"]);
    expect(channels.getState().unreadCounts.c1).toBeUndefined();
    expect(channels.getState().mentionCounts.c1).toBeUndefined();
  });

  it("makes the server's counts from before it heard of the mark stale, and takes those after", () => {
    const channels = createChannelStore();
    const presence = createPresenceStore();
    const dispatch = (event: Record<string, unknown>) =>
      dispatchChannelEvent(channels, presence, { channelId: "c1", ...event } as never);
    const { api } = fakeApi({});
    channels.getState().setReadCursor("c1", "2026-06-10T09:00:00Z");

    markRead({ api, channels }, "c1", "m2", "2026-06-10T10:00:00Z");
    // Counted by the server for that very message before the mark reached it.
    dispatch({
      type: "unread_update",
      count: 1,
      lastReadAt: "2026-06-10T09:00:00Z",
      lastMessage: { at: "2026-06-10T10:00:00Z", preview: "m2", senderName: "Léo" },
    });
    expect(channels.getState().unreadCounts.c1).toBeUndefined();
    // The server's answer to the mark, then a message the reader has not seen.
    dispatch({ type: "read_state_update", lastReadAt: "2026-06-10T10:00:00Z", count: 0 });
    expect(channels.getState().unreadCounts.c1).toBe(0);
    dispatch({ type: "unread_update", count: 1, lastReadAt: "2026-06-10T10:00:00Z" });
    expect(channels.getState().unreadCounts.c1).toBe(1);
  });

  it("never moves the read place back", () => {
    const channels = createChannelStore();
    channels.getState().setReadCursor("c1", "2026-06-10T11:00:00Z");
    markRead({ api: fakeApi({}).api, channels }, "c1", "m1", "2026-06-10T10:00:00Z");
    expect(channels.getState().readCursors.c1).toBe("2026-06-10T11:00:00Z");
  });

  describe("in a busy channel", () => {
    afterEach(() => {
      vi.useRealTimers();
    });

    it("tells the first place at once and the newest one of a burst when the spacing ends", () => {
      vi.useFakeTimers();
      const channels = createChannelStore();
      const { api, calls } = fakeApi({});
      markRead({ api, channels }, "c1", "m1", READ_AT);
      channels.getState().setUnreadCount("c1", 2);
      markRead({ api, channels }, "c1", "m2", READ_AT);
      markRead({ api, channels }, "c1", "m3", READ_AT);
      markRead({ api, channels }, "c2", "x1", READ_AT);
      // The counters are cleared at every call; the server hears of each channel once.
      expect(channels.getState().unreadCounts.c1).toBeUndefined();
      expect(calls).toEqual(["markRead c1 m1", "markRead c2 x1"]);
      vi.advanceTimersByTime(MARK_READ_SPACING_MS);
      expect(calls).toEqual(["markRead c1 m1", "markRead c2 x1", "markRead c1 m3"]);
      // Nothing new: the spacing ends without a call, and the next place goes at once.
      vi.advanceTimersByTime(MARK_READ_SPACING_MS * 3);
      expect(calls).toHaveLength(3);
      markRead({ api, channels }, "c1", "m4", READ_AT);
      expect(calls.at(-1)).toBe("markRead c1 m4");
    });

    it("keeps spacing while places keep coming", () => {
      vi.useFakeTimers();
      const channels = createChannelStore();
      const { api, calls } = fakeApi({});
      // 50 places a second for 3 s: one call a spacing, the last place told last.
      for (let n = 0; n < 150; n += 1) {
        markRead({ api, channels }, "c1", `m${n}`, READ_AT);
        vi.advanceTimersByTime(20);
      }
      vi.advanceTimersByTime(MARK_READ_SPACING_MS * 2);
      expect(calls.length).toBeLessThanOrEqual(5);
      expect(calls.at(-1)).toBe("markRead c1 m149");
    });
  });
});

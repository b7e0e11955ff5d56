import { describe, expect, it, vi } from "vitest";
import type { Channel } from "../../api/types";
import { createChannelStore } from "../../state/channelStore";
import { cableAddressFrom, resolveCableAddress } from "./cableAddress";
import { createChannelLoader, mergeChannelLists } from "./channelLoader";
import { createFocusRefresh } from "./focusRefresh";
import { historyEntryFor, pushHistory, type HistoryEntry } from "./navigationHistory";
import { windowTitleFor } from "./windowTitle";

const ID1 = "0b7e6a56-3f55-4c1e-9d1b-3e1f2a9c8d70";
const ID2 = "1c8f7b67-4066-4d2f-8e2c-4f203b0d9e81";

function channel(id: string, name: string, channelType = "public"): Channel {
  return { id, name, channelType, createdAt: "2026-01-01T00:00:00Z" } as Channel;
}

describe("cable address", () => {
  it.each([
    ["https://team.example.com", undefined, "wss://team.example.com/cable"],
    ["http://127.0.0.1:3300", null, "ws://127.0.0.1:3300/cable"],
    ["https://team.example.com", "/live/cable", "wss://team.example.com/live/cable"],
    ["https://team.example.com", "live/cable", "wss://team.example.com/live/cable"],
    ["https://team.example.com/", "/cable", "wss://team.example.com/cable"],
    ["https://team.example.com", "wss://rt.example.com/cable", "wss://rt.example.com/cable"],
    ["https://team.example.com", "ws://rt.example.com/c", "ws://rt.example.com/c"],
  ])("base %s with announced %j connects to %s", (base, announced, expected) => {
    expect(cableAddressFrom(base, announced)).toBe(expected);
  });

  it("keeps the default when the probe fails", async () => {
    await expect(
      resolveCableAddress("https://a.example", () => Promise.reject(new Error("offline"))),
    ).resolves.toBe("wss://a.example/cable");
  });
});

describe("full load", () => {
  it("keeps a direct conversation listed twice once, at its place among the directs", () => {
    const dm = channel(ID1, "Léa", "direct");
    const merged = mergeChannelLists([dm], [channel(ID2, "général"), { ...dm, name: "dup" }]);
    expect(merged.map((c) => c.name)).toEqual(["Léa", "général"]);
  });

  it("loads channels and counters, the open channel's included, and leaves the store alone on failure", async () => {
    const store = createChannelStore();
    const error = vi.fn();
    let fail = false;
    const loader = createChannelLoader({
      store,
      now: () => 1000,
      log: { error },
      sources: {
        channels: async () => ({ channels: [channel(ID2, "général")] }),
        directs: async () => {
          if (fail) throw new Error("503");
          return { channels: [channel(ID1, "Léa", "direct")] };
        },
        unreadCounts: async () => ({
          unreadCounts: { [ID1]: 3, [ID2]: 12 },
          mentionCounts: { [ID2]: 2 },
        }),
      },
    });
    store.getState().setActiveChannel(ID1);
    expect(await loader.fullLoad()).toBe(true);
    const state = store.getState();
    expect(state.channels.map((c) => c.id)).toEqual([ID1, ID2]);
    expect(state.unreadCounts[ID2]).toBe(12);
    expect(state.mentionCounts[ID2]).toBe(2);
    // Only mark-read clears the open channel's counter: the server's count stands.
    expect(state.unreadCounts[ID1]).toBe(3);
    expect(loader.lastFullLoad()).toBe(1000);

    fail = true;
    const before = store.getState().channels;
    expect(await loader.fullLoad()).toBe(false);
    expect(store.getState().channels).toBe(before);
    expect(error).toHaveBeenCalledWith("Failed to load channels:", expect.any(Error));
  });
});

describe("focus refresh", () => {
  function setup(lastFullLoad: number, now: number) {
    let release!: () => void;
    const calls: string[] = [];
    const refresh = createFocusRefresh({
      refreshIfExpired: () => {
        calls.push("token");
        return Promise.reject(new Error("refresh failed"));
      },
      fullLoad: () => {
        calls.push("full");
        return new Promise<void>((resolve) => (release = resolve));
      },
      refreshCounts: () => {
        calls.push("counts");
        return new Promise<void>((resolve) => (release = resolve));
      },
      lastFullLoad: () => lastFullLoad,
      now: () => now,
    });
    return { refresh, calls, release: () => release() };
  }

  it("fetches only the counters within 20 s of the last full load", async () => {
    const { refresh, calls, release } = setup(100_000, 119_000);
    const done = refresh();
    await vi.waitFor(() => expect(calls).toEqual(["token", "counts"]));
    release();
    await done;
  });

  it("reloads everything after 20 s, and a second focus meanwhile starts nothing", async () => {
    const { refresh, calls, release } = setup(100_000, 121_000);
    const first = refresh();
    const second = refresh();
    expect(second).toBe(first);
    await vi.waitFor(() => expect(calls).toEqual(["token", "full"]));
    release();
    await first;
    const third = refresh();
    await vi.waitFor(() => expect(calls).toEqual(["token", "full", "token", "full"]));
    release();
    await third;
  });
});

describe("navigation history", () => {
  const channels = [channel(ID1, "général")];

  it("labels pages and known channels, and ignores the rest", () => {
    expect(historyEntryFor("/unread", channels, 5)).toEqual({
      url: "/unread",
      label: "unreadPage.title",
      type: "page",
      visitedAt: 5,
    });
    expect(historyEntryFor(`/channels/${ID1}?x=1`, channels, 5)?.label).toBe("général");
    expect(historyEntryFor(`/channels/${ID2}`, channels, 5)).toBeNull();
    expect(historyEntryFor("/drafts", channels, 5)).toBeNull();
  });

  it("moves a revisited place to the front and keeps at most 20", () => {
    let history: HistoryEntry[] = [];
    for (let i = 0; i < 25; i++) {
      history = pushHistory(history, { url: `/p${i}`, label: "", type: "page", visitedAt: i });
    }
    expect(history).toHaveLength(20);
    expect(history[0].url).toBe("/p24");
    history = pushHistory(history, { url: "/p10", label: "", type: "page", visitedAt: 99 });
    expect(history.filter((e) => e.url === "/p10")).toHaveLength(1);
    expect(history[0]).toMatchObject({ url: "/p10", visitedAt: 99 });
  });
});

describe("window title", () => {
  it.each([
    [channel(ID1, "général"), "# général — Norvex"],
    [channel(ID1, "Léa Roy", "direct"), "Léa Roy — Norvex"],
    [channel(ID1, "Refonte", "project"), "Refonte — Norvex"],
    [channel(ID1, "Audit", "mission"), "Audit — Norvex"],
    [channel(ID1, "Équipe", "private"), "# Équipe — Norvex"],
    [null, "Norvex"],
  ])("%#: %s", (c, title) => expect(windowTitleFor(c)).toBe(title));
});

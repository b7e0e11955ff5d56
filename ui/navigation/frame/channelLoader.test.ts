import { renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { Channel } from "../../api/types";
import { channelStore, createChannelStore } from "../../state/channelStore";
import { applyCounts } from "./channelLoader";
import { useActiveChannel } from "./useActiveChannel";

const OPEN = "0b7e6a56-3f55-4c1e-9d1b-3e1f2a9c8d70";

// Regression: opening a channel, and every reload of the counters while it was open, cleared
// its counter and the window badge although the user never read to the end; the server still
// counted them and they came back after a restart.
describe("the open channel's counters follow the server and mark-read only", () => {
  it("keeps the server's counts for the open channel on a reload of the counters", () => {
    const store = createChannelStore();
    store.getState().setActiveChannel(OPEN);
    applyCounts(store, { unreadCounts: { [OPEN]: 7 }, mentionCounts: { [OPEN]: 1 } });
    expect(store.getState().unreadCounts[OPEN]).toBe(7);
    expect(store.getState().mentionCounts[OPEN]).toBe(1);
  });

  it("does not clear a counter when the channel is opened", () => {
    channelStore.getState().setChannels([{ id: OPEN, name: "général" } as Channel]);
    channelStore.getState().setUnreadCount(OPEN, 4);
    const { unmount } = renderHook(() => useActiveChannel(OPEN));
    expect(channelStore.getState().activeChannelId).toBe(OPEN);
    expect(channelStore.getState().unreadCounts[OPEN]).toBe(4);
    unmount();
    channelStore.getState().setActiveChannel(null);
  });
});

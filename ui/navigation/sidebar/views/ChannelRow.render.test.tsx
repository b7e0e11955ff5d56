// Rows redraw only for their own channel. The avatar of a direct row is replaced by a probe
// that counts how often each row draws it (a row that redraws always redraws its avatar).

import { act, cleanup } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Channel } from "../../../api/types";
import { createHarness, renderWith, type Harness } from "../testing/harness";
import { ChannelSidebar } from "./ChannelSidebar";

const draws = vi.hoisted(() => new Map<string, number>());

vi.mock("../../../common/ActorAvatar", () => ({
  ActorAvatar: ({ actorId }: { actorId?: string | null }) => {
    const id = actorId ?? "";
    draws.set(id, (draws.get(id) ?? 0) + 1);
    return null;
  },
}));

let harness: Harness;

const direct = (id: string, otherMemberId: string): Channel => ({
  id,
  name: id,
  channelType: "direct",
  otherMemberId,
  otherMemberType: "User",
});

beforeEach(() => {
  harness = createHarness();
  harness.channelStore
    .getState()
    .setChannels([direct("dm-a", "u-a"), direct("dm-b", "u-b"), direct("dm-c", "u-c")]);
  renderWith(harness, <ChannelSidebar activeChannelId="dm-a" />);
  draws.clear();
});
afterEach(() => {
  cleanup();
  localStorage.clear();
});

const drawn = () => Object.fromEntries(draws);

describe("row redraws", () => {
  it.each([
    ["its unread counter", () => harness.channelStore.getState().setUnreadCount("dm-b", 4)],
    ["its mention counter", () => harness.channelStore.getState().setMentionCount("dm-b", 1)],
    [
      "its record",
      () => harness.channelStore.getState().updateChannel("dm-b", { lastMessagePreview: "salut" }),
    ],
    ["its member's presence", () => harness.presenceStore.getState().setOnline("u-b")],
  ])("redraws only the row whose channel changed: %s", (_change, change) => {
    act(change);
    expect(drawn()).toEqual({ "u-b": 1 });
  });

  it("redraws nothing when a reload brings identical records", () => {
    act(() =>
      harness.channelStore
        .getState()
        .setChannels([direct("dm-a", "u-a"), direct("dm-b", "u-b"), direct("dm-c", "u-c")]),
    );
    expect(drawn()).toEqual({});
  });
});

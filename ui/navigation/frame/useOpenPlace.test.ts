import { act, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import type { Channel } from "../../api/types";
import { channelStore, emptyChannelStoreData } from "../../state/channelStore";
import { useOpenPlace } from "./useOpenPlace";

const ID = "0b7e6a56-3f55-4c1e-9d1b-3e1f2a9c8d70";
const PATH = `/channels/${ID}`;

function placeAt(pathname: string, activeChannelId: string | null) {
  let renders = 0;
  const hook = renderHook(() => {
    renders += 1;
    return useOpenPlace(pathname, activeChannelId);
  });
  return { hook, renders: () => renders };
}

beforeEach(() => channelStore.setState(emptyChannelStoreData()));

describe("useOpenPlace", () => {
  it("does not render again when a live message changes the open channel's record", () => {
    channelStore
      .getState()
      .setChannels([{ id: ID, name: "général", channelType: "public" } as Channel]);
    const { hook, renders } = placeAt(PATH, ID);
    expect(hook.result.current.title).toBe("# général — Norvex");
    expect(hook.result.current.entry).toMatchObject({
      url: PATH,
      label: "général",
      type: "public",
    });
    const before = renders();

    act(() =>
      channelStore.getState().updateChannel(ID, {
        lastMessageAt: "2026-12-16T10:00:00Z",
        lastMessagePreview: "Bonjour",
      }),
    );
    expect(renders()).toBe(before);

    // A rename is shown.
    act(() => channelStore.getState().updateChannel(ID, { name: "annonces" }));
    expect(hook.result.current.title).toBe("# annonces — Norvex");
    expect(hook.result.current.entry?.label).toBe("annonces");
  });

  it("labels the place once the channel list holds it, and pages at once", () => {
    const { hook } = placeAt(PATH, ID);
    expect(hook.result.current).toEqual({ title: "Norvex", entry: null });
    act(() =>
      channelStore
        .getState()
        .setChannels([{ id: ID, name: "général", channelType: "public" } as Channel]),
    );
    expect(hook.result.current.entry?.label).toBe("général");

    expect(placeAt("/unread", null).hook.result.current).toEqual({
      title: "Norvex",
      entry: { url: "/unread", label: "unreadPage.title", type: "page", visitedAt: 0 },
    });
  });
});

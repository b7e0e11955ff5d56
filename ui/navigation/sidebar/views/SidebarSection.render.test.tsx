// Section title bars redraw only for their own inputs: the home view renders again for every change
// of a channel record (each live message), and every title bar used to draw its icons again. The
// chevrons are replaced by probes that count how often a title bar draws them.

import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type * as Lucide from "lucide-react";
import type { Channel } from "../../../api/types";
import { createHarness, renderWith, type Harness } from "../testing/harness";
import { ChannelSidebar } from "./ChannelSidebar";

const draws = vi.hoisted(() => ({ chevrons: 0 }));

vi.mock("lucide-react", async (importOriginal) => {
  const lucide = await importOriginal<typeof Lucide>();
  const { createElement } = await import("react");
  const counted = (Icon: typeof lucide.ChevronDown) => (props: Record<string, unknown>) => {
    draws.chevrons += 1;
    return createElement(Icon, props);
  };
  return {
    ...lucide,
    ChevronDown: counted(lucide.ChevronDown),
    ChevronRight: counted(lucide.ChevronRight),
  };
});

let harness: Harness;

const channel = (id: string, fields: Partial<Channel> = {}): Channel => ({
  id,
  name: id,
  channelType: "public",
  ...fields,
});

beforeEach(() => {
  harness = createHarness();
  harness.channelStore
    .getState()
    .setChannels([
      channel("general", { isFavorite: true }),
      channel("random"),
      channel("dm-a", { channelType: "direct", lastMessageAt: "2026-06-01T09:00:00Z" }),
      channel("dm-b", { channelType: "direct", lastMessageAt: "2026-06-01T08:00:00Z" }),
    ]);
  renderWith(harness, <ChannelSidebar onCreateChannel={() => {}} onNewDirectMessage={() => {}} />);
  draws.chevrons = 0;
});
afterEach(() => {
  cleanup();
  localStorage.clear();
});

const rowsIn = (key: string) =>
  within(screen.getByTestId(`sidebar-section-${key}`))
    .queryAllByTestId(/^channel-row-/)
    .map((row) => row.dataset.testid?.replace("channel-row-", ""));

describe("section title bars", () => {
  it.each([
    [
      "a live message in a channel",
      () =>
        harness.channelStore.getState().updateChannel("random", {
          lastMessageAt: "2026-06-01T10:00:00Z",
          lastMessagePreview: "salut",
        }),
    ],
    ["an unread counter", () => harness.channelStore.getState().setUnreadCount("random", 3)],
    [
      "a live message moving a direct conversation up",
      () =>
        harness.channelStore
          .getState()
          .updateChannel("dm-b", { lastMessageAt: "2026-06-01T10:00:00Z" }),
    ],
  ])("are not drawn again for %s", (_change, change) => {
    act(change);
    expect(draws.chevrons).toBe(0);
  });

  it("still follow what they show, and the rows follow their channels", () => {
    act(() =>
      harness.channelStore
        .getState()
        .updateChannel("dm-b", { lastMessageAt: "2026-06-01T10:00:00Z" }),
    );
    expect(rowsIn("dms")).toEqual(["dm-b", "dm-a"]);
    fireEvent.click(
      within(screen.getByTestId("sidebar-section-channels")).getByRole("button", {
        name: /Canaux/,
      }),
    );
    expect(screen.getByTestId("sidebar-section-channels").dataset.collapsed).toBe("true");
    expect(draws.chevrons).toBe(1);
    fireEvent.click(screen.getByTestId("section-menu-button-channels"));
    expect(screen.getByTestId("section-menu-channels").textContent).toContain(
      "Parcourir les canaux",
    );
  });
});

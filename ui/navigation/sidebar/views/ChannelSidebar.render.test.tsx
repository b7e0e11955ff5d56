// What a live message redraws in the home view: the channel's own row, not the mission groups or
// the "now" list's items when neither shows that channel. Icons of those parts are replaced by
// probes that count how often they are drawn.

import { act, cleanup, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type * as Lucide from "lucide-react";
import type { Channel } from "../../../api/types";
import { makeChannel } from "../../../state/testing/fixtures";
import { createHarness, renderWith, type Harness } from "../testing/harness";
import { ChannelSidebar } from "./ChannelSidebar";

const draws = vi.hoisted(() => ({ groupChevrons: 0, nowIcons: 0 }));

vi.mock("lucide-react", async (importOriginal) => {
  const lucide = await importOriginal<typeof Lucide>();
  const { createElement } = await import("react");
  const counted =
    (Icon: typeof lucide.ChevronDown, counter: keyof typeof draws) =>
    (props: Record<string, unknown>) => {
      // Section title bars draw chevrons too; only those of the mission groups are counted.
      if (counter !== "groupChevrons" || String(props.className).includes("text-slate-500")) {
        draws[counter] += 1;
      }
      return createElement(Icon, props);
    };
  return {
    ...lucide,
    ChevronDown: counted(lucide.ChevronDown, "groupChevrons"),
    ChevronRight: counted(lucide.ChevronRight, "groupChevrons"),
    AtSign: counted(lucide.AtSign, "nowIcons"),
    Sparkles: counted(lucide.Sparkles, "nowIcons"),
  };
});

let harness: Harness;

const channel = (id: string, fields: Partial<Channel> = {}) =>
  makeChannel({ id, name: id, ...fields });
const mission = (id: string, status: string, workspaceId: string) =>
  channel(id, {
    channelType: "mission",
    metadata: { mission: { mission_id: id, synapse_status: status } },
    missionContext: { workspaceId, workspaceName: workspaceId },
  });

const store = () => harness.channelStore.getState();
const nowItems = () =>
  within(screen.getByTestId("sidebar-now"))
    .getAllByRole("link")
    .map((link) => link.textContent);

beforeEach(() => {
  harness = createHarness();
  store().setChannels([
    channel("general"),
    channel("random", { lastMessagePreview: "bonjour", lastMessageSenderName: "Léa" }),
    mission("m-wait", "needs_input", "w-alpha"),
    mission("m-run", "running", "w-beta"),
  ]);
  store().setMentionCount("random", 2);
  renderWith(harness, <ChannelSidebar activeChannelId="general" />);
  draws.groupChevrons = 0;
  draws.nowIcons = 0;
});
afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe("a live message in the home view", () => {
  it.each([
    [
      "in the open channel",
      () => store().updateChannel("general", { lastMessageAt: "2026-06-01T10:00:00Z" }),
    ],
    ["as an unread counter elsewhere", () => store().setUnreadCount("general", 4)],
  ])("%s draws no mission group and no now-list item again", (_what, change) => {
    act(change);
    expect(draws).toEqual({ groupChevrons: 0, nowIcons: 0 });
  });

  it("still updates the now list and the groups when what they show changes", () => {
    expect(nowItems()).toEqual([
      "m-waitL'agent attend votre réponse pour continuer",
      "2 mentions · randomLéa : bonjour",
    ]);

    act(() =>
      store().updateChannel("random", {
        lastMessagePreview: "on avance",
        lastMessageSenderName: "Tom",
      }),
    );
    expect(nowItems()[1]).toBe("2 mentions · randomTom : on avance");
    act(() => store().setMentionCount("random", 3));
    expect(nowItems()[1]).toBe("3 mentions · randomTom : on avance");

    const before = draws.groupChevrons;
    act(() =>
      store().updateChannel("m-run", {
        metadata: { mission: { mission_id: "m-run", synapse_status: "needs_input" } },
      }),
    );
    expect(draws.groupChevrons).toBeGreaterThan(before);
    expect(nowItems()).toHaveLength(3);
    expect(nowItems()[1]).toBe("m-runL'agent attend votre réponse pour continuer");
  });
});

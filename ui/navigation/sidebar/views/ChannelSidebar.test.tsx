import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Channel } from "../../../api/types";
import { at } from "../../../state/testing/fixtures";
import { createHarness, renderWith, type Harness } from "../testing/harness";
import { ChannelSidebar, type ChannelSidebarProps } from "./ChannelSidebar";

let harness: Harness;

beforeEach(() => {
  harness = createHarness();
});
afterEach(() => {
  cleanup();
  localStorage.clear();
});

function channel(id: string, fields: Partial<Channel> = {}): Channel {
  return { id, name: id, channelType: "public", ...fields };
}

function mission(id: string, status: string | null, workspaceId?: string, name?: string) {
  return channel(id, {
    channelType: "mission",
    metadata: { mission: { mission_id: id, synapse_status: status } },
    missionContext: workspaceId ? { workspaceId, workspaceName: name ?? workspaceId } : null,
  });
}

function show(channels: Channel[], props: ChannelSidebarProps = {}) {
  harness.channelStore.getState().setChannels(channels);
  return renderWith(harness, <ChannelSidebar {...props} />);
}

const sectionKeys = () =>
  screen
    .getAllByTestId(/^sidebar-section-/)
    .map((section) => section.dataset.testid?.replace("sidebar-section-", ""));
const section = (key: string) => screen.getByTestId(`sidebar-section-${key}`);
const rowsIn = (key: string) =>
  within(section(key))
    .queryAllByTestId(/^channel-row-/)
    .map((row) => row.dataset.testid?.replace("channel-row-", ""));
const counters = () => harness.channelStore.getState();

describe("the home view", () => {
  it("lists a favourite twice and a hidden favourite only under the collapsed hidden section", () => {
    show([
      channel("dm", { channelType: "direct" }),
      channel("general", { isFavorite: true }),
      channel("secret", { isFavorite: true, hidden: true }),
    ]);

    expect(sectionKeys()).toEqual(["favorites", "channels", "dms", "hidden"]);
    expect(rowsIn("favorites")).toEqual(["general"]);
    expect(rowsIn("channels")).toEqual(["general"]);
    expect(rowsIn("dms")).toEqual(["dm"]);
    expect(within(section("hidden")).getByText("Masqués (1)")).toBeTruthy();
    expect(rowsIn("hidden")).toEqual([]);
    fireEvent.click(within(section("hidden")).getByRole("button", { name: /Masqués/ }));
    expect(rowsIn("hidden")).toEqual(["secret"]);
  });

  it("adds custom, project and mission sections in their places only when they have channels", () => {
    show([
      channel("general"),
      channel("roadmap", { channelType: "project" }),
      mission("crawl", "running"),
      channel("acme", { section: "Clients" }),
    ]);
    expect(sectionKeys()).toEqual([
      "favorites",
      "custom:Clients",
      "channels",
      "projects",
      "missions",
      "dms",
    ]);
    // Without favourites the section starts folded; opened, it says so.
    expect(section("favorites").dataset.collapsed).toBe("true");
    fireEvent.click(within(section("favorites")).getByRole("button", { name: /Favoris/ }));
    expect(within(section("favorites")).getByText("Aucun favori")).toBeTruthy();
  });

  it("follows counters live, muting only the unread badge", () => {
    show([channel("general"), channel("quiet", { notificationPreference: "muted" })]);
    const row = screen.getByTestId("channel-row-general");
    expect(row.dataset.news).toBeUndefined();

    act(() => counters().setUnreadCount("general", 3));
    expect(screen.getByTestId("unread-badge-general").textContent).toBe("3");
    expect(within(row).getByRole("img", { name: "3 non lus" })).toBeTruthy();
    expect(row.dataset.news).toBe("true");
    act(() => counters().setUnreadCount("general", 10));
    expect(screen.getByTestId("unread-badge-general").textContent).toBe("9+");

    act(() => counters().setUnreadCount("quiet", 12));
    const quiet = screen.getByTestId("channel-row-quiet");
    expect(screen.queryByTestId("unread-badge-quiet")).toBeNull();
    expect(quiet.dataset.news).toBeUndefined();
    act(() => counters().setMentionCount("quiet", 3));
    expect(screen.getByTestId("mention-badge-quiet").textContent).toBe("@3");
    expect(quiet.dataset.news).toBe("true");

    // The unread shortcut sums every counter, muted channels included.
    expect(screen.getByTestId("total-unread-badge").getAttribute("aria-label")).toBe("22 non lus");
    act(() => counters().clearUnreadCount("general"));
    expect(screen.queryByTestId("unread-badge-general")).toBeNull();
  });

  it("marks drafts only on rows without news and counts them in the shortcuts", () => {
    show([channel("a"), channel("b")], { draftChannelIds: ["a", "b"] });
    expect(screen.getByTestId("draft-mark-a").textContent).toBe("Brouillon");
    expect(screen.getByTestId("drafts-count-badge").textContent).toBe("2");
    act(() => counters().setUnreadCount("b", 1));
    expect(screen.queryByTestId("draft-mark-b")).toBeNull();
  });

  it("dims the unread shortcut at zero and hides the drafts shortcut without drafts", () => {
    show([channel("a")]);
    expect(screen.queryByTestId("total-unread-badge")).toBeNull();
    expect(screen.queryByTestId("shortcut-drafts")).toBeNull();
    expect(screen.getByTestId("shortcut-unread").className).toContain("text-slate-500");
    // Without the handler there is no directory shortcut to offer.
    expect(screen.queryByTestId("shortcut-directory")).toBeNull();
  });

  it("shows the directory shortcut as usable: it has no count but always works", () => {
    show([channel("a")], { onNewDirectMessage: () => {} });
    expect(screen.getByTestId("shortcut-directory").className).not.toContain("text-slate-500");
  });

  it("highlights the active channel and shows the other member's presence on direct rows", () => {
    show(
      [
        channel("dm", { channelType: "direct", otherMemberId: "u-2", otherMemberType: "User" }),
        channel("bot", { channelType: "direct", otherMemberId: "a-1", otherMemberType: "Agent" }),
        channel("lonely", { channelType: "direct" }),
      ],
      { activeChannelId: "dm" },
    );
    expect(screen.getByTestId("channel-row-dm").dataset.active).toBe("true");
    const presenceOf = (id: string) =>
      screen
        .getByTestId(`channel-row-${id}`)
        .querySelector("[data-presence]")
        ?.getAttribute("aria-label");
    expect([presenceOf("dm"), presenceOf("bot"), presenceOf("lonely")]).toEqual([
      "offline",
      "agent",
      "offline",
    ]);
    act(() => harness.presenceStore.getState().setOnline("u-2"));
    expect(presenceOf("dm")).toBe("online");
  });

  it("remembers collapsed sections across mounts", () => {
    show([channel("general")]);
    // Written once when the section appears, with its default.
    expect(localStorage.getItem("chat_section_channels")).toBe("false");
    expect(localStorage.getItem("chat_section_favorites")).toBe("true");

    fireEvent.click(within(section("channels")).getByRole("button", { name: /Canaux/ }));
    expect(localStorage.getItem("chat_section_channels")).toBe("true");
    expect(rowsIn("channels")).toEqual([]);

    cleanup();
    renderWith(harness, <ChannelSidebar />);
    expect(section("channels").dataset.collapsed).toBe("true");
    expect(rowsIn("channels")).toEqual([]);
  });

  it("groups missions, waiting ones first, and stores each group's folding", () => {
    show([
      mission("m-loose", "running"),
      mission("m-beta", "running", "w-beta", "Beta"),
      mission("m-wait", "needs_input", "w-alpha", "Alpha"),
      mission("m-done", "done", "w-alpha", "Alpha"),
    ]);
    const groups = within(section("missions")).getAllByTestId(/^mission-group-/);
    expect(groups.map((group) => group.dataset.testid)).toEqual([
      "mission-group-w-alpha",
      "mission-group-w-beta",
      "mission-group-__without_workspace__",
    ]);
    expect(
      within(groups[0])
        .getAllByTestId(/^channel-row-/)
        .map((row) => row.dataset.testid),
    ).toEqual(["channel-row-m-wait", "channel-row-m-done"]);
    expect(within(groups[2]).getByTitle("Sans espace de travail")).toBeTruthy();
    expect(screen.getByTestId("mission-dot-m-wait").dataset.missionDot).toBe("waiting");
    expect(screen.getByTestId("mission-dot-m-done").getAttribute("title")).toBe(
      "done · hors ligne",
    );

    act(() => {
      counters().setUnreadCount("m-wait", 2);
      counters().setUnreadCount("m-done", 1);
    });
    expect(screen.queryByTestId("mission-group-unread-w-alpha")).toBeNull();
    fireEvent.click(within(groups[0]).getByRole("button", { name: /Alpha/ }));
    expect(localStorage.getItem("norvex_mission_ws_w-alpha")).toBe("1");
    expect(within(groups[0]).queryAllByTestId(/^channel-row-/)).toEqual([]);
    expect(screen.getByTestId("mission-group-unread-w-alpha").textContent).toBe("3");
    fireEvent.click(within(groups[0]).getByRole("button", { name: /Alpha/ }));
    expect(localStorage.getItem("norvex_mission_ws_w-alpha")).toBe("0");
  });

  it("shows the now list and opens its channel on click", () => {
    show([channel("general", { lastMessagePreview: "tu es là ?" }), mission("m", "needs_input")]);
    act(() => counters().setMentionCount("general", 1));
    expect(screen.getByTestId("now-item-mission-m").textContent).toContain(
      "L'agent attend votre réponse pour continuer",
    );
    const mention = screen.getByTestId("now-item-mention-general");
    expect(mention.textContent).toContain("1 mention · general");
    fireEvent.click(mention);
    expect(screen.getByTestId("location").textContent).toBe("/channels/general");
  });

  it("offers section menus whose items close the menu and run", () => {
    const onCreateChannel = vi.fn();
    show([channel("general")], { onCreateChannel });
    fireEvent.click(screen.getByTestId("section-menu-button-channels"));
    fireEvent.click(screen.getByRole("menuitem", { name: "Créer un canal" }));
    expect(onCreateChannel).toHaveBeenCalledOnce();
    expect(screen.queryByTestId("section-menu-channels")).toBeNull();

    fireEvent.click(screen.getByTestId("section-menu-button-channels"));
    fireEvent.mouseDown(document.body);
    expect(screen.queryByTestId("section-menu-channels")).toBeNull();
    fireEvent.click(screen.getByTestId("section-menu-button-channels"));
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByTestId("section-menu-channels")).toBeNull();

    fireEvent.click(screen.getByTestId("section-menu-button-channels"));
    fireEvent.click(screen.getByRole("menuitem", { name: "Parcourir les canaux" }));
    expect(screen.getByTestId("location").textContent).toBe("/browse");
    // No handler, no menu: the direct messages section has nothing to offer.
    expect(screen.queryByTestId("section-menu-button-dms")).toBeNull();
  });
});

describe("the other rail sections", () => {
  it("lists direct conversations by recency without draft marks in the direct-messages view", () => {
    const onNewDirectMessage = vi.fn();
    show(
      [
        channel("old", { channelType: "direct", lastMessageAt: at(1), lastMessagePreview: "ok" }),
        channel("general"),
        channel("new", { channelType: "direct", lastMessageAt: at(9), section: "Clients" }),
      ],
      { railSection: "dms", draftChannelIds: ["old"], onNewDirectMessage },
    );
    const view = screen.getByTestId("sidebar-dms");
    expect(
      within(view)
        .getAllByTestId(/^channel-row-/)
        .map((row) => row.dataset.testid),
    ).toEqual(["channel-row-new", "channel-row-old"]);
    expect(screen.getByTestId("channel-row-old").textContent).toContain("ok");
    expect(screen.queryByTestId("draft-mark-old")).toBeNull();
    fireEvent.click(screen.getByTestId("sidebar-dms-new"));
    expect(onNewDirectMessage).toHaveBeenCalledOnce();
  });

  it("shows the activity content it is given, else a placeholder, and only a label for files", () => {
    const { rerender } = show([], { railSection: "activity" });
    expect(screen.getByTestId("sidebar-activity-placeholder")).toBeTruthy();
    rerender(<ChannelSidebar railSection="activity" renderActivity={() => <p>flux</p>} />);
    expect(screen.getByText("flux")).toBeTruthy();
    rerender(<ChannelSidebar railSection="files" />);
    expect(screen.getByTestId("sidebar-files").textContent).toBe("Fichiers");
  });

  it("carries the window drag marker on its header", () => {
    show([]);
    expect(screen.getByTestId("sidebar-header").hasAttribute("data-drag-region")).toBe(true);
  });
});

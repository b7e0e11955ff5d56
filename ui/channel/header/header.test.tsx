import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Channel } from "../../api/types";
import { ChannelHeader } from "./ChannelHeader";

// Counts the bar's renders: the icon renders whenever the bar does.
const icon = vi.hoisted(() => ({ renders: 0 }));
vi.mock("../../common/ChannelTypeIcon", () => ({
  ChannelTypeIcon: () => {
    icon.renders += 1;
    return null;
  },
}));

afterEach(cleanup);

const channel = (extra: Partial<Channel> = {}): Channel =>
  ({ id: "c1", name: "général", channelType: "public", ...extra }) as Channel;

describe("ChannelHeader", () => {
  it.each([
    { level: "mentions_only", sends: "muted" },
    { level: "all_messages", sends: "muted" },
    { level: "muted", sends: "all_messages" },
  ] as const)("the bell from $level sends $sends", ({ level, sends }) => {
    const onMuteToggle = vi.fn().mockResolvedValue(true);
    render(
      <ChannelHeader
        channel={channel({ notificationPreference: level })}
        sidePanel={null}
        onMuteToggle={onMuteToggle}
      />,
    );
    fireEvent.click(screen.getByTestId("header-mute"));
    expect(onMuteToggle).toHaveBeenCalledWith(sends);
  });

  it("flips the star at once and back when the server refuses", async () => {
    let answer!: (ok: boolean) => void;
    const onFavoriteToggle = vi.fn(() => new Promise<boolean>((resolve) => (answer = resolve)));
    render(
      <ChannelHeader channel={channel()} sidePanel={null} onFavoriteToggle={onFavoriteToggle} />,
    );
    fireEvent.click(screen.getByTestId("header-favourite"));
    expect(screen.getByTitle("Retirer des favoris")).toBeTruthy();
    await act(async () => answer(false));
    expect(screen.getByTitle("Ajouter aux favoris")).toBeTruthy();
  });

  // The page renders again for every live message, which gives the channel a new record.
  it.each([
    {
      change: { lastMessageAt: "2026-06-01T09:00:00Z", lastMessagePreview: "salut" },
      renders: false,
    },
    { change: { membershipsCount: 13 }, renders: false },
    { change: { name: "général-2" }, renders: true },
    { change: { topic: "Le nouveau sujet" }, renders: true },
    { change: { isFavorite: true }, renders: true },
    { change: { notificationPreference: "muted" }, renders: true },
  ] as const)("renders again for $change only if it shows it: $renders", ({ change, renders }) => {
    const onLeave = vi.fn();
    const { rerender } = render(
      <ChannelHeader channel={channel()} sidePanel={null} onLeave={onLeave} />,
    );
    const before = icon.renders;
    rerender(<ChannelHeader channel={channel(change)} sidePanel={null} onLeave={onLeave} />);
    expect(icon.renders > before).toBe(renders);
    if ("name" in change && change.name) expect(screen.getByText(change.name)).toBeTruthy();
    if ("isFavorite" in change) expect(screen.getByTitle("Retirer des favoris")).toBeTruthy();
    rerender(<ChannelHeader channel={channel(change)} sidePanel="pins" onLeave={onLeave} />);
    expect(screen.getByTestId("header-pins").getAttribute("aria-pressed")).toBe("true");
  });

  it("toggles the side panels and offers leave except in a direct conversation", () => {
    const onPanelToggle = vi.fn();
    const onLeave = vi.fn();
    const { rerender } = render(
      <ChannelHeader
        channel={channel({ membershipsCount: 12 })}
        memberCount={12}
        sidePanel="members"
        onPanelToggle={onPanelToggle}
        onLeave={onLeave}
      />,
    );
    expect(screen.getByTestId("header-members").textContent).toBe("12");
    fireEvent.click(screen.getByTestId("header-members"));
    expect(onPanelToggle).toHaveBeenLastCalledWith(null);
    fireEvent.click(screen.getByTestId("header-pins"));
    expect(onPanelToggle).toHaveBeenLastCalledWith("pins");
    fireEvent.click(screen.getByTestId("header-more"));
    fireEvent.click(screen.getByText("Quitter"));
    expect(onLeave).toHaveBeenCalledOnce();
    rerender(
      <ChannelHeader
        channel={channel({ channelType: "direct" })}
        sidePanel={null}
        onLeave={onLeave}
      />,
    );
    fireEvent.click(screen.getByTestId("header-more"));
    expect(screen.queryByText("Quitter")).toBeNull();
  });
});

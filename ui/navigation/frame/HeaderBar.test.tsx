import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, describe, expect, it, vi } from "vitest";
import { seriousViolations } from "../testing/dialogHarness";
import { HeaderBar } from "./HeaderBar";
import type { HistoryEntry } from "./navigationHistory";

afterEach(cleanup);

const history: HistoryEntry[] = [
  { url: "/channels/a", label: "général", type: "public", visitedAt: 2 },
  { url: "/unread", label: "unreadPage.title", type: "page", visitedAt: 1 },
];

function show(onNavigate = vi.fn()) {
  render(
    <MemoryRouter>
      <HeaderBar history={history} onNavigate={onNavigate} onOpenSearch={() => {}} />
    </MemoryRouter>,
  );
  return onNavigate;
}

describe("header bar history menu", () => {
  it("opens on the first entry, moves with the arrows and closes on Escape back to its button", () => {
    const onNavigate = show();
    const button = screen.getByTestId("history-button");
    button.focus();
    fireEvent.click(button);
    const items = screen.getAllByRole("menuitem");
    expect(items.map((i) => i.textContent)).toEqual(["général", "Messages non lus"]);
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(document.activeElement).toBe(items[1]);
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByTestId("history-menu")).toBeNull();
    expect(document.activeElement).toBe(button);
    expect(onNavigate).not.toHaveBeenCalled();
  });

  it("goes to the chosen entry and names the search button in French", async () => {
    const onNavigate = show();
    fireEvent.click(screen.getByTestId("history-button"));
    fireEvent.click(screen.getAllByRole("menuitem")[1]);
    expect(onNavigate).toHaveBeenCalledWith("/unread");
    expect(screen.getByTestId("header-search").textContent).toContain(
      "Rechercher dans les conversations",
    );
    expect(await seriousViolations(screen.getByTestId("header-bar"))).toEqual([]);
  });
});

import { useState } from "react";
import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { connectionStore } from "../../../realtime/connectionState";
import { createHarness, renderWith } from "../testing/harness";
import type { RailSection } from "../railSections";
import { NewItemMenu } from "./NewItemMenu";
import { WorkspaceRail } from "./WorkspaceRail";

// The frame's cable is up unless a test says otherwise.
beforeEach(() => connectionStore.getState().cableChanged("connected"));
afterEach(() => {
  cleanup();
  connectionStore.getState().reset();
});

const user = { id: "u-1", displayName: "Camille Durand" };

describe("the workspace rail", () => {
  it("shows one button per section in order and makes the clicked one active", () => {
    function Rail() {
      const [section, setSection] = useState<RailSection>("home");
      return <WorkspaceRail activeSection={section} onSectionChange={setSection} />;
    }
    renderWith(createHarness(), <Rail />);
    const buttons = screen.getAllByTestId(/^rail-section-/);
    expect(buttons.map((button) => button.textContent)).toEqual([
      "Accueil",
      "Messages directs",
      "Activité",
      "Fichiers",
    ]);
    expect(buttons[0].getAttribute("aria-current")).toBe("page");
    fireEvent.click(screen.getByTestId("rail-section-activity"));
    expect(screen.getByTestId("rail-section-activity").getAttribute("aria-current")).toBe("page");
    expect(buttons[0].hasAttribute("aria-current")).toBe(false);
  });

  it("runs its global actions, each with its tooltip", () => {
    const onCreate = vi.fn();
    const onOpenSettings = vi.fn();
    const onToggleUserMenu = vi.fn();
    renderWith(
      createHarness(),
      <WorkspaceRail
        activeSection="home"
        onCreate={onCreate}
        onOpenSettings={onOpenSettings}
        onToggleUserMenu={onToggleUserMenu}
        currentUser={user}
      />,
    );
    fireEvent.click(screen.getByTitle("Créer"));
    fireEvent.click(screen.getByTitle("Paramètres"));
    fireEvent.click(screen.getByTitle("Camille Durand"));
    expect([onCreate, onOpenSettings, onToggleUserMenu].map((f) => f.mock.calls.length)).toEqual([
      1, 1, 1,
    ]);
    expect(
      screen.getByTestId("rail-user").querySelector("[data-presence]")?.getAttribute("aria-label"),
    ).toBe("online");
    expect(screen.getByTestId("rail-drag-region").hasAttribute("data-drag-region")).toBe(true);
  });

  it("goes to the settings page when the frame gives no settings action", () => {
    renderWith(createHarness(), <WorkspaceRail activeSection="home" />);
    fireEvent.click(screen.getByTestId("rail-settings"));
    expect(screen.getByTestId("location").textContent).toBe("/settings");
    expect(screen.queryByTestId("rail-create")).toBeNull();
  });

  it("shows the user's own dot as it really is: chosen status while connected, grey without", () => {
    const harness = createHarness();
    renderWith(harness, <WorkspaceRail activeSection="home" currentUser={user} />);
    const dot = () =>
      screen.getByTestId("rail-user").querySelector("[data-presence]")?.getAttribute("aria-label");
    const connection = connectionStore.getState();
    const seen = [dot()];
    act(() => harness.presenceStore.getState().setMyStatus("away"));
    seen.push(dot());
    act(() => connection.cableChanged("reconnecting"));
    seen.push(dot());
    act(() => connection.requestSettled(false));
    seen.push(dot());
    act(() => {
      connection.requestSettled(true);
      connection.cableChanged("connected");
    });
    seen.push(dot());
    expect(seen).toEqual(["online", "away", "connecting", "offline", "away"]);
  });
});

describe("the new-item menu", () => {
  function RailWithMenu(handlers: {
    onCreateChannel?: () => void;
    onCreateProject?: () => void;
    onNewDirectMessage?: () => void;
  }) {
    const [open, setOpen] = useState(false);
    return (
      <>
        <WorkspaceRail activeSection="home" onCreate={() => setOpen((held) => !held)} />
        <NewItemMenu open={open} onClose={() => setOpen(false)} {...handlers} />
      </>
    );
  }

  it("closes before running the chosen item", () => {
    const onClose = vi.fn();
    const onCreateProject = vi.fn();
    renderWith(
      createHarness(),
      <NewItemMenu open onClose={onClose} onCreateProject={onCreateProject} />,
    );
    fireEvent.click(screen.getByRole("menuitem", { name: "Nouveau projet" }));
    expect(onClose.mock.invocationCallOrder[0]).toBeLessThan(
      onCreateProject.mock.invocationCallOrder[0],
    );
  });

  it("closes on a press outside or Escape, and the + button toggles it rather than reopening it", () => {
    renderWith(createHarness(), <RailWithMenu onCreateChannel={() => {}} />);
    const plus = screen.getByTestId("rail-create");
    fireEvent.click(plus);
    expect(screen.getByTestId("new-item-menu")).toBeTruthy();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByTestId("new-item-menu")).toBeNull();

    fireEvent.click(plus);
    fireEvent.mouseDown(plus);
    fireEvent.click(plus);
    expect(screen.queryByTestId("new-item-menu")).toBeNull();

    fireEvent.click(plus);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByTestId("new-item-menu")).toBeNull();
  });

  it("offers only the items whose action the frame gives, in order", () => {
    renderWith(
      createHarness(),
      <NewItemMenu
        open
        onClose={() => {}}
        onCreateChannel={() => {}}
        onNewDirectMessage={() => {}}
      />,
    );
    expect(screen.getAllByRole("menuitem").map((item) => item.textContent)).toEqual([
      "Créer un canal",
      "Nouveau message",
    ]);
  });
});

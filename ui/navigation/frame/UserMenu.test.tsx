import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { ApiContext, type ApiContextValue } from "../../api/context";
import { connectionStore } from "../../realtime/connectionState";
import { presenceStore } from "../../realtime/presenceStore";
import { UserMenu, type PresenceActions } from "./UserMenu";
import type { CurrentUser } from "./currentUser";

const USER: CurrentUser = {
  id: "7a0f0f6e-5b4b-4d0e-9a43-1f1f1f1f1f1f",
  firstName: "Camille",
  lastName: "Roy",
  displayName: "Camille Roy",
  email: "camille@example.com",
  avatarUrl: null,
  actorType: null,
  avatarColor: null,
};

function presenceSpy(): PresenceActions & { calls: unknown[][] } {
  const calls: unknown[][] = [];
  return {
    calls,
    setAway: () => calls.push(["away"]),
    setAvailable: () => calls.push(["available"]),
    updateCustomStatus: (emoji, text) => calls.push(["custom", emoji, text]),
    clearCustomStatus: () => calls.push(["clear"]),
  };
}

// A recording stand-in for the API client; the real server is exercised end to end.
function fakeApi(dndEnabled: boolean, failPatch = false) {
  const patches: unknown[] = [];
  const api = {
    client: {
      get: vi.fn(async () => ({ dndEnabled })),
      patch: vi.fn(async (_path: string, body: unknown) => {
        patches.push(body);
        if (failPatch) throw new Error("500");
        return {};
      }),
    },
  } as unknown as ApiContextValue;
  return { api, patches };
}

// The rail's avatar button and the menu it opens, as the frame wires them.
function Harness({ api, presence }: { api: ApiContextValue; presence: PresenceActions }) {
  const [open, setOpen] = useState(false);
  return (
    <ApiContext.Provider value={api}>
      <button type="button" data-user-menu-toggle="" onClick={() => setOpen((o) => !o)}>
        avatar
      </button>
      {open ? (
        <UserMenu
          user={USER}
          onClose={() => setOpen(false)}
          onOpenSettings={() => {}}
          onSignOut={() => {}}
          version="0.6.23"
          presence={presence}
        />
      ) : null}
    </ApiContext.Provider>
  );
}

function openMenu(api: ApiContextValue, presence = presenceSpy()) {
  render(<Harness api={api} presence={presence} />);
  const opener = screen.getByRole("button", { name: "avatar" });
  opener.focus();
  fireEvent.click(opener);
  return { opener, presence };
}

// The frame's cable is up unless a test says otherwise.
beforeEach(() => connectionStore.getState().cableChanged("connected"));
afterEach(() => {
  cleanup();
  presenceStore.getState().setMyStatus("online");
  presenceStore.getState().clearMyCustomStatus();
  connectionStore.getState().reset();
});

describe("status menu", () => {
  it("moves with the arrows, closes on Escape and gives focus back to its opener", async () => {
    const { opener } = openMenu(fakeApi(false).api);
    await waitFor(() =>
      expect(screen.getByTestId("dnd-toggle").hasAttribute("disabled")).toBe(false),
    );
    const items = screen.getAllByRole("menuitem");
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(document.activeElement).toBe(items[1]);
    fireEvent.keyDown(document.activeElement!, { key: "ArrowUp" });
    fireEvent.keyDown(document.activeElement!, { key: "ArrowUp" });
    expect(document.activeElement).toBe(items[items.length - 1]);
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByTestId("user-menu")).toBeNull();
    expect(document.activeElement).toBe(opener);
    expect(screen.getByText("avatar")).toBeTruthy();
  });

  it("saves a custom status only once an emoji or a text is chosen", () => {
    const { presence } = openMenu(fakeApi(false).api);
    fireEvent.click(screen.getByRole("menuitem", { name: /Mettre à jour le statut/ }));
    const save = screen.getByRole("menuitem", { name: "Enregistrer" });
    expect(save.hasAttribute("disabled")).toBe(true);
    expect(document.activeElement).toBe(screen.getByPlaceholderText("Quel est votre statut ?"));
    fireEvent.click(screen.getByRole("menuitem", { name: "☕" }));
    expect(save.hasAttribute("disabled")).toBe(false);
    fireEvent.click(save);
    expect(presence.calls).toEqual([["custom", "☕", ""]]);
    expect(screen.queryByTestId("user-menu")).toBeNull();
  });

  it("shows away in its header and offers to come back", () => {
    presenceStore.getState().setMyStatus("away");
    presenceStore.getState().setMyCustomStatus("🏠", "Télétravail");
    const { presence } = openMenu(fakeApi(false).api);
    expect(screen.getByTestId("my-status").textContent).toBe("Absent");
    expect(screen.getByTestId("my-custom-status").textContent).toBe("🏠 Télétravail");
    expect(screen.getByRole("img", { name: "away" })).toBeTruthy();
    fireEvent.click(screen.getByRole("menuitem", { name: "Se remettre disponible" }));
    expect(presence.calls).toEqual([["available"]]);
  });

  it("flips do-not-disturb at once and back when the server refuses", async () => {
    const { api, patches } = fakeApi(false, true);
    openMenu(api);
    const dnd = await screen.findByRole("menuitem", { name: "Suspendre les notifications" });
    await waitFor(() => expect(dnd.hasAttribute("disabled")).toBe(false));
    await act(async () => fireEvent.click(dnd));
    expect(patches).toEqual([{ dnd_enabled: true }]);
    await waitFor(() => expect(dnd.textContent).toContain("Suspendre les notifications"));
    expect(screen.getByTestId("user-menu")).toBeTruthy();
    expect(screen.getByText("norvex v0.6.23")).toBeTruthy();
  });

  it("shows the user offline while the server is out of reach, and back once it answers", () => {
    presenceStore.getState().setMyStatus("away");
    openMenu(fakeApi(false).api);
    const status = () => [
      screen.getByTestId("my-status").textContent,
      screen.getByTestId("user-menu").querySelector("[data-presence]")?.getAttribute("aria-label"),
    ];
    expect(status()).toEqual(["Absent", "away"]);
    const connection = connectionStore.getState();
    act(() => connection.cableChanged("reconnecting"));
    expect(status()).toEqual(["Connexion…", "connecting"]);
    act(() => connection.requestSettled(false));
    expect(status()).toEqual(["Hors ligne", "offline"]);
    act(() => {
      connection.requestSettled(true);
      connection.cableChanged("connected");
    });
    // The status the user chose is kept for when they are back.
    expect(status()).toEqual(["Absent", "away"]);
  });
});

import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiContext, type ApiContextValue } from "../../api/context";
import type { Channel, Member } from "../../api/types";
import { ChannelDetailsDialog } from "./ChannelDetailsDialog";
import { panelFileSize } from "./fileSizeText";
import { MembersPanel } from "./MembersPanel";
import { connectionStore } from "../../realtime/connectionState";

// A recording stand-in for the channel operations; the real server is exercised end to end.
function fakeApi(members: Member[], overrides: Record<string, unknown> = {}) {
  const channels = {
    members: vi.fn(async () => ({ members })),
    addMember: vi.fn(async (_c: string, id: string) => ({ member: { id, name: id } })),
    removeMember: vi.fn(async () => undefined),
    searchActors: vi.fn(async () => []),
    updateMembership: vi.fn(async (_c: string, level: string) => ({
      notificationPreference: level,
    })),
    update: vi.fn(async () => undefined),
    leave: vi.fn(async () => undefined),
    archive: vi.fn(async () => undefined),
    destroy: vi.fn(async () => undefined),
    ...overrides,
  };
  return { api: { channels, baseUrl: "" } as unknown as ApiContextValue, channels };
}

const MEMBERS: Member[] = [
  { id: "me", name: "Camille Martin", role: "admin", online: true },
  { id: "own", name: "Olivia Owner", role: "owner" },
  { id: "bot", name: "Aria", actorType: "bot" },
  { id: "u3", name: "Léo Petit", online: true },
  { id: "u4", name: "Zoé Hors", online: false },
];

const channel = (extra: Partial<Channel> = {}): Channel =>
  ({
    id: "0f3c9a7e-1b2d-4c5e-8f90-a1b2c3d4e5f6",
    name: "projet",
    channelType: "public",
    memberRole: "admin",
    membershipsCount: 5,
    ...extra,
  }) as Channel;

const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));

let portal: HTMLElement;
beforeEach(() => {
  portal = document.createElement("div");
  portal.id = "modal-portal";
  document.body.append(portal);
});
afterEach(() => {
  cleanup();
  portal.remove();
});

function renderDialog(api: ApiContextValue, extra: Partial<Channel> = {}, onDeleted = vi.fn()) {
  return render(
    <ApiContext.Provider value={api}>
      <ChannelDetailsDialog
        channel={channel(extra)}
        open
        onClose={vi.fn()}
        onChannelUpdated={vi.fn()}
        onChannelDeleted={onDeleted}
        currentUserId="me"
      />
    </ApiContext.Provider>,
  );
}

function renderPanel(api: ApiContextValue) {
  return render(
    <ApiContext.Provider value={api}>
      <MembersPanel channelId="c1" currentUserId="me" onClose={vi.fn()} />
    </ApiContext.Provider>,
  );
}

describe("MembersPanel", () => {
  it("groups online people, agents and offline people, and filters by name", async () => {
    const { api } = fakeApi(MEMBERS);
    renderPanel(api);
    await settle();
    const headings = () => screen.getAllByRole("heading", { level: 4 }).map((h) => h.textContent);
    expect(screen.getByText("Membres (5)")).toBeTruthy();
    expect(headings()).toEqual(["En ligne — 2", "Agents — 1", "Hors ligne — 2"]);
    fireEvent.change(screen.getByPlaceholderText("Rechercher un membre..."), {
      target: { value: "LÉO" },
    });
    expect(headings()).toEqual(["En ligne — 1"]);
  });

  // Regression: the user's own row kept the server's "online" while nothing reached the server.
  it("shows the user's own dot from the connection, the others' from the server", async () => {
    const { api } = fakeApi(MEMBERS);
    renderPanel(api);
    await settle();
    const dotOf = (name: string) =>
      screen
        .getAllByTestId("member-row")
        .find((row) => row.textContent?.includes(name))
        ?.querySelector("[data-presence]")
        ?.getAttribute("data-presence");
    try {
      act(() => connectionStore.getState().cableChanged("connected"));
      expect([dotOf("Camille"), dotOf("Léo")]).toEqual(["online", "online"]);
      act(() => {
        connectionStore.getState().cableChanged("disconnected");
        connectionStore.getState().requestSettled(false);
      });
      expect([dotOf("Camille"), dotOf("Léo")]).toEqual(["offline", "online"]);
    } finally {
      act(() => connectionStore.getState().reset());
    }
  });
});

describe("ChannelDetailsDialog", () => {
  it("shows the short upper-case id and the prefixed name", () => {
    renderDialog(fakeApi(MEMBERS).api);
    expect(screen.getByTestId("channel-id-line").textContent).toContain("ID du canal : 0F3C9A7E-1");
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("# projet");
  });

  it("lets an administrator remove others but not themself nor the owner", async () => {
    const { api, channels } = fakeApi(MEMBERS);
    renderDialog(api);
    fireEvent.click(screen.getByTestId("details-tab-members"));
    await settle();
    const removable = screen
      .getAllByTestId("member-row")
      .filter((row) => row.textContent?.includes("Supprimer"))
      .map((row) => row.querySelector(".truncate")?.textContent);
    expect(removable.sort()).toEqual(["Aria", "Léo Petit", "Zoé Hors"]);
    expect(screen.getByTestId("details-tab-members").textContent).toBe("Membres 5");
    const leo = screen.getAllByTestId("member-row").find((r) => r.textContent?.includes("Léo"))!;
    fireEvent.click(leo.querySelector("button:last-child")!);
    await settle();
    expect(channels.removeMember).toHaveBeenCalledWith(channel().id, "u3");
    expect(screen.getByTestId("details-tab-members").textContent).toBe("Membres 4");
  });

  it("shows a direct conversation without leave nor administration", () => {
    renderDialog(fakeApi(MEMBERS).api, { channelType: "direct", memberRole: "owner" });
    expect(screen.queryByText("Quitter")).toBeNull();
    fireEvent.click(screen.getByTestId("details-tab-settings"));
    expect(screen.queryByText("Archiver le canal pour tout le monde")).toBeNull();
  });

  it("asks before deleting, and archives at once", async () => {
    const onDeleted = vi.fn();
    const { api, channels } = fakeApi(MEMBERS);
    renderDialog(api, { memberRole: "owner" }, onDeleted);
    fireEvent.click(screen.getByTestId("details-tab-settings"));
    fireEvent.click(screen.getByText("Supprimer définitivement le canal"));
    expect(channels.destroy).not.toHaveBeenCalled();
    expect(screen.getByText(/Cette action est irréversible/)).toBeTruthy();
    fireEvent.click(screen.getByText("Annuler"));
    fireEvent.click(screen.getByText("Archiver le canal pour tout le monde"));
    await settle();
    expect(channels.archive).toHaveBeenCalledOnce();
    expect(onDeleted).toHaveBeenCalledOnce();
  });

  it("adds picked people one by one and skips a refusal", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const addMember = vi
        .fn()
        .mockRejectedValueOnce(new Error("403"))
        .mockResolvedValueOnce({ member: { id: "p2", name: "Paul" } });
      const searchActors = vi.fn(async () => [
        { id: "p1", displayName: "Pauline" },
        { id: "p2", displayName: "Paul" },
        { id: "u3", displayName: "Léo Petit" },
      ]);
      const { api } = fakeApi(MEMBERS, { addMember, searchActors });
      renderDialog(api);
      fireEvent.click(screen.getByTestId("details-tab-members"));
      await settle();
      fireEvent.click(screen.getByText("Ajouter des personnes"));
      const field = screen.getByPlaceholderText("Rechercher des personnes à ajouter...");
      fireEvent.change(field, { target: { value: "pau" } });
      await act(async () => {
        await vi.advanceTimersByTimeAsync(350);
      });
      expect(screen.getByText("Déjà dans ce canal")).toBeTruthy();
      fireEvent.click(screen.getByText("Pauline"));
      fireEvent.change(field, { target: { value: "pau" } });
      await act(async () => {
        await vi.advanceTimersByTimeAsync(350);
      });
      fireEvent.click(screen.getByText("Paul"));
      fireEvent.click(screen.getByText("Ajouter"));
      await settle();
      await settle();
      expect(addMember.mock.calls.map((call) => call[1])).toEqual(["p1", "p2"]);
      expect(screen.getByTestId("details-tab-members").textContent).toBe("Membres 6");
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("files panel sizes", () => {
  it.each([
    [0, ""],
    [1023, "1023 B"],
    [1536, "1.5 KB"],
    [5242880, "5.0 MB"],
  ])("%i → %j", (bytes, text) => {
    expect(panelFileSize(bytes)).toBe(text);
  });
});

import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Message } from "../../api/types";
import { connectionStore } from "../../realtime/connectionState";
import { presenceStore, type TypingEntry } from "../../realtime/presenceStore";
import type * as Sanitizer from "../markup/sanitizer";
import { MessageItem } from "./MessageItem";
import { popoverPlacement } from "./ProfilePopover";
import { typingText } from "./typingText";

// happy-dom cannot host the sanitiser (see the helper); it is tested in a real engine instead.
vi.mock("../markup/sanitizer", async (importOriginal) => ({
  ...(await importOriginal<typeof Sanitizer>()),
  sanitizeToFragment: (await import("../markup/testing/parseWithoutSanitising"))
    .parseWithoutSanitising,
}));

afterEach(cleanup);

function message(extra: Partial<Message> = {}): Message {
  return {
    id: "m1",
    channelId: "c1",
    senderId: "me",
    senderName: "Camille Martin",
    senderType: "User",
    content: "Bonjour",
    messageType: "text",
    createdAt: new Date(2026, 11, 10, 17, 25).toISOString(),
    threadRepliesCount: 0,
    reactions: [],
    attachments: [],
    ...extra,
  };
}

const toolbarTitles = () =>
  Array.from(screen.getByTestId("message-toolbar").querySelectorAll("button")).map(
    (button) => button.title,
  );

describe("MessageItem actions", () => {
  const all = {
    onReact: vi.fn(),
    onReply: vi.fn(),
    onPin: vi.fn(),
    onEdit: vi.fn(),
    onDelete: vi.fn(),
  };

  it.each([
    {
      name: "own message: every control in order",
      extra: {},
      titles: ["React", "Reply", "Épingler le message", "Edit", "Delete"],
    },
    {
      name: "someone else's pinned message: no edit or delete, unpin",
      extra: { senderId: "u2", pinned: true },
      titles: ["React", "Reply", "Désépingler le message"],
    },
  ])("$name", ({ extra, titles }) => {
    render(<MessageItem message={message(extra)} isGrouped={false} currentUserId="me" {...all} />);
    expect(toolbarTitles()).toEqual(titles);
  });

  it("offers no toolbar on a deleted message and hides controls whose action is missing", () => {
    const { rerender } = render(
      <MessageItem
        message={message({ deletedAt: "2026-12-10T10:00:00Z" })}
        isGrouped={false}
        currentUserId="me"
        {...all}
      />,
    );
    expect(screen.queryByTestId("message-toolbar")).toBeNull();
    rerender(
      <MessageItem message={message()} isGrouped={false} currentUserId="me" onReact={vi.fn()} />,
    );
    expect(toolbarTitles()).toEqual(["React"]);
  });

  it("pins with the current state and deletes at once", () => {
    const onPin = vi.fn();
    const onDelete = vi.fn();
    render(
      <MessageItem
        message={message({ pinned: true })}
        isGrouped={false}
        currentUserId="me"
        onPin={onPin}
        onDelete={onDelete}
      />,
    );
    fireEvent.click(screen.getByTitle("Désépingler le message"));
    expect(onPin).toHaveBeenCalledWith("m1", true);
    fireEvent.click(screen.getByTitle("Delete"));
    expect(onDelete).toHaveBeenCalledWith("m1");
  });

  it("reacts through the picker and closes it", async () => {
    const onReact = vi.fn();
    render(
      <MessageItem message={message()} isGrouped={false} currentUserId="me" onReact={onReact} />,
    );
    fireEvent.click(screen.getByTitle("React"));
    fireEvent.change(screen.getByPlaceholderText("Search..."), { target: { value: "rock" } });
    fireEvent.click(screen.getByRole("button", { name: "rocket" }));
    expect(onReact).toHaveBeenCalledWith("m1", "🚀");
    expect(screen.queryByTestId("emoji-picker")).toBeNull();
    fireEvent.click(screen.getByTitle("React"));
    fireEvent.change(screen.getByPlaceholderText("Search..."), { target: { value: "xyz" } });
    expect(screen.getByText("No results")).toBeTruthy();
    await act(async () => {
      fireEvent.keyDown(document, { key: "Escape" });
    });
    expect(screen.queryByTestId("emoji-picker")).toBeNull();
  });

  it("keeps the bar hoverable after a reaction; closed without one, hides it until the pointer crosses the row", async () => {
    render(
      <MessageItem message={message()} isGrouped={false} currentUserId="me" onReact={vi.fn()} />,
    );
    const bar = screen.getByTestId("message-toolbar");
    const hoverable = () => bar.className.includes("group-hover:flex");
    expect(hoverable()).toBe(true);
    fireEvent.click(screen.getByTitle("React"));
    fireEvent.click(screen.getByRole("button", { name: "rocket" }));
    expect(hoverable()).toBe(true);
    fireEvent.click(screen.getByTitle("React"));
    await act(async () => {
      fireEvent.keyDown(document, { key: "Escape" });
    });
    expect(hoverable()).toBe(false);
    // The bar is hidden, so it can never see the pointer leave: its row brings it back.
    fireEvent.pointerLeave(screen.getByTestId("message-item"));
    expect(hoverable()).toBe(true);
  });

  it.each([
    ["another member's live message", { senderId: "lucas", clientId: "c-9" }, true],
    ["the user's optimistic copy", { id: "temp-1", clientId: "c-1" }, true],
    ["the server's copy that replaces it", { clientId: "c-1" }, false],
  ])("fades in %s: %j → %s", (_, extra, fades) => {
    render(<MessageItem message={message(extra)} isGrouped={false} currentUserId="me" fadeIn />);
    expect(screen.getByTestId("message-item").className.includes("starting:opacity-0")).toBe(fades);
  });

  it("counts replies and opens the thread", () => {
    const onThreadClick = vi.fn();
    const { rerender } = render(
      <MessageItem
        message={message({ threadRepliesCount: 1 })}
        isGrouped={false}
        currentUserId="me"
        onThreadClick={onThreadClick}
      />,
    );
    expect(screen.getByTestId("replies-button").textContent).toBe("1 réponse");
    rerender(
      <MessageItem
        message={message({ threadRepliesCount: 4 })}
        isGrouped={false}
        currentUserId="me"
        onThreadClick={onThreadClick}
      />,
    );
    fireEvent.click(screen.getByText("4 réponses"));
    expect(onThreadClick).toHaveBeenCalledWith("m1");
    // Without a thread action (the thread panel's own parent) the counter offers nothing.
    rerender(
      <MessageItem
        message={message({ threadRepliesCount: 4 })}
        isGrouped={false}
        currentUserId="me"
      />,
    );
    expect(screen.queryByTestId("replies-button")).toBeNull();
  });

  it("shows the time in 24-hour form and the edited mark", () => {
    render(
      <MessageItem
        message={message({ editedAt: "2026-12-10T18:00:00Z" })}
        isGrouped={false}
        currentUserId="me"
      />,
    );
    expect(screen.getByText("17:25")).toBeTruthy();
    expect(screen.getByText("(modifié)")).toBeTruthy();
  });

  it("opens an attachment tile in the preview and closes it with Escape", async () => {
    const portal = document.createElement("div");
    portal.id = "modal-portal";
    document.body.append(portal);
    render(
      <MessageItem
        message={message({
          attachments: [
            {
              id: "a1",
              name: "plan.pdf",
              url: "/f/plan.pdf",
              contentType: "application/pdf",
              size: 1536,
              attachableId: "d1",
            },
          ],
        })}
        isGrouped={false}
        currentUserId="me"
      />,
    );
    expect(screen.getByTestId("attachment-tile").textContent).toContain("2 KB");
    fireEvent.click(screen.getByTestId("attachment-tile"));
    const preview = screen.getByTestId("attachment-preview");
    expect(preview.textContent).toContain("Aucun aperçu disponible");
    expect(preview.querySelector('a[href="/documents/files/d1"]')).toBeTruthy();
    await act(async () => {
      fireEvent.keyDown(document, { key: "Escape" });
    });
    expect(screen.queryByTestId("attachment-preview")).toBeNull();
    portal.remove();
  });
});

describe("typing bar text", () => {
  const entry = (userName: string, extra: Partial<TypingEntry> = {}): TypingEntry => ({
    userId: userName,
    userName,
    timestamp: 0,
    kind: "typing",
    ...extra,
  });
  it.each([
    { entries: [], text: "" },
    {
      entries: [entry("Ana", { status: "using_tools", kind: "agent_activity" })],
      text: "Ana utilise ses outils...",
    },
    { entries: [entry("Ana", { status: "mystery" })], text: "Ana est en train d'écrire..." },
    { entries: [entry("Ana", { label: "compile le rapport" })], text: "Ana compile le rapport" },
    { entries: [entry("Ana"), entry("Léo")], text: "Ana & Léo sont en train d'écrire..." },
    { entries: [entry("Ana"), entry("Léo"), entry("Zoé")], text: "3 sont en train d'écrire..." },
  ])("$text", ({ entries, text }) => {
    expect(typingText(entries)).toBe(text);
  });
});

describe("sender card placement", () => {
  it.each([
    { anchor: { top: 300, right: 100 }, place: { top: 260, left: 112 } },
    { anchor: { top: 20, right: 100 }, place: { top: 8, left: 112 } },
  ])("$anchor → $place", ({ anchor, place }) => {
    expect(popoverPlacement(anchor)).toEqual(place);
  });
});

describe("presence beside a sender", () => {
  afterEach(() => {
    connectionStore.getState().reset();
    presenceStore.getState().setOffline("u2");
  });

  it("shows the user's own dot and card offline while the server is out of reach", async () => {
    presenceStore.getState().setOnline("me");
    presenceStore.getState().setOnline("u2");
    connectionStore.getState().cableChanged("connected");
    render(
      <>
        <MessageItem message={message()} isGrouped={false} currentUserId="me" />
        <MessageItem
          message={message({ id: "m2", senderId: "u2", senderName: "Lucas Bernard" })}
          isGrouped={false}
          currentUserId="me"
        />
      </>,
    );
    const dots = () =>
      Array.from(document.querySelectorAll("[data-presence]"))
        .map((dot) => dot.getAttribute("aria-label"))
        .slice(0, 2);
    expect(dots()).toEqual(["online", "online"]);
    act(() => {
      connectionStore.getState().cableChanged("reconnecting");
      connectionStore.getState().requestSettled(false);
    });
    // Only the user's own state is known to be wrong: the others are as last reported.
    expect(dots()).toEqual(["offline", "online"]);
    await act(async () => {
      fireEvent.click(screen.getByRole("img", { name: "Camille Martin" }));
    });
    expect(screen.getByTestId("profile-popover").textContent).toContain("Hors ligne");
    act(() => {
      connectionStore.getState().requestSettled(true);
      connectionStore.getState().cableChanged("connected");
    });
    expect(dots()).toEqual(["online", "online"]);
    expect(screen.getByTestId("profile-popover").textContent).toContain("Disponible");
  });
});

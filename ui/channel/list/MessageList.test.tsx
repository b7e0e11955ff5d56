import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Message } from "../../api/types";
import type * as Sanitizer from "../markup/sanitizer";
import { MessageList } from "./MessageList";

// happy-dom cannot host the sanitiser (see the helper); it is tested in a real engine instead.
vi.mock("../markup/sanitizer", async (importOriginal) => ({
  ...(await importOriginal<typeof Sanitizer>()),
  sanitizeToFragment: (await import("../markup/testing/parseWithoutSanitising"))
    .parseWithoutSanitising,
}));

afterEach(cleanup);

function message(id: string, minutes: number, extra: Partial<Message> = {}): Message {
  return {
    id,
    channelId: "c1",
    senderId: "u2",
    senderName: "Léo Martin",
    senderType: "User",
    content: `hello ${id}`,
    messageType: "text",
    createdAt: new Date(Date.now() - 3_600_000 + minutes * 60_000).toISOString(),
    threadRepliesCount: 0,
    reactions: [],
    attachments: [],
    ...extra,
  };
}

function renderList(messages: Message[], extra: Partial<Parameters<typeof MessageList>[0]> = {}) {
  return render(
    <MessageList
      messages={messages}
      hasMore={false}
      isLoadingMore={false}
      onLoadMore={() => undefined}
      currentUserId="me"
      lastReadMessageId={null}
      {...extra}
    />,
  );
}

describe("MessageList", () => {
  it("shows the empty-channel text when there are no messages", () => {
    renderList([]);
    expect(screen.getByText("Aucun message. Démarrez la conversation !")).toBeTruthy();
  });

  it("shows the start of the channel, today's separator and one header per group", () => {
    renderList([message("a", 0), message("b", 1), message("c", 10)]);
    expect(screen.getByText("Début du canal")).toBeTruthy();
    expect(screen.getByText("Aujourd'hui")).toBeTruthy();
    expect(screen.getAllByText("Léo Martin")).toHaveLength(2);
    expect(screen.getByText("hello b")).toBeTruthy();
  });

  it("offers older messages and asks for them on click", () => {
    const onLoadMore = vi.fn();
    renderList([message("a", 0)], { hasMore: true, onLoadMore });
    fireEvent.click(screen.getByText("Charger les messages précédents"));
    expect(onLoadMore).toHaveBeenCalledOnce();
  });

  it("shows a failed send with retry and discard, and highlights the user's reaction", () => {
    const onRetrySend = vi.fn();
    const onReact = vi.fn();
    renderList(
      [
        message("temp-1", 0, {
          senderId: "me",
          sendStatus: "failed",
          reactions: [{ emoji: "👍", count: 2, actorIds: ["me", "u2"] }],
        }),
      ],
      { onRetrySend, onReact },
    );
    expect(screen.getByText("Échec de l'envoi")).toBeTruthy();
    fireEvent.click(screen.getByText("Réessayer"));
    expect(onRetrySend).toHaveBeenCalledWith("temp-1");
    const pill = screen.getByRole("button", { name: "👍 2" });
    expect(pill.getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(pill);
    expect(onReact).toHaveBeenCalledWith("temp-1", "👍");
  });

  it("shows a deleted message as deleted and a deleted system line not at all", () => {
    renderList([
      message("a", 0, { deletedAt: new Date().toISOString(), content: "[deleted]" }),
      message("s", 1, { messageType: "system", content: "Léo joined", deletedAt: "x" }),
    ]);
    expect(screen.getByText("Ce message a été supprimé.")).toBeTruthy();
    expect(screen.queryByText("Léo joined")).toBeNull();
  });

  it("counts others' new messages while the user reads older history, not the user's own", () => {
    const first = [message("a", 0)];
    const { rerender } = renderList(first);
    const view = screen.getByTestId("message-list");
    // happy-dom lays nothing out: give the view a tall content scrolled to its top.
    Object.defineProperty(view, "scrollHeight", { value: 2000 });
    Object.defineProperty(view, "clientHeight", { value: 400 });
    fireEvent.scroll(view);
    const props = {
      hasMore: false,
      isLoadingMore: false,
      onLoadMore: () => undefined,
      currentUserId: "me",
      lastReadMessageId: null,
    };
    rerender(
      <MessageList
        {...props}
        messages={[
          ...first,
          message("b", 5),
          message("c", 6),
          message("temp-9", 7, { senderId: "me" }),
        ]}
      />,
    );
    expect(screen.getByRole("button", { name: "↓ 2 nouveaux messages" })).toBeTruthy();
  });
});

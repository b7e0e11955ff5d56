import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Message } from "../../api/types";
import type * as Sanitizer from "../markup/sanitizer";
import { VirtuosoMockContext } from "react-virtuoso";
import { MessageList } from "./MessageList";

// happy-dom cannot host the sanitiser (see the helper); it is tested in a real engine instead.
vi.mock("../markup/sanitizer", async (importOriginal) => ({
  ...(await importOriginal<typeof Sanitizer>()),
  sanitizeToFragment: (await import("../markup/testing/parseWithoutSanitising"))
    .parseWithoutSanitising,
}));

afterEach(cleanup);

// An hour ago, but never yesterday (the day separator reads "Aujourd'hui" just after midnight).
const BASE = Math.max(Date.now() - 3_600_000, new Date().setHours(0, 0, 0, 0));

function message(id: string, minutes: number, extra: Partial<Message> = {}): Message {
  return {
    id,
    channelId: "c1",
    senderId: "u2",
    senderName: "Léo Martin",
    senderType: "User",
    content: `hello ${id}`,
    messageType: "text",
    createdAt: new Date(BASE + minutes * 60_000).toISOString(),
    threadRepliesCount: 0,
    reactions: [],
    attachments: [],
    ...extra,
  };
}

// happy-dom lays nothing out: the virtualiser is told a viewport and row height instead.
const mockSizes = { viewportHeight: 2000, itemHeight: 40 };

// The virtualiser places its first rows after a turn of the event loop (several on a busy
// machine): wait for them, or briefly when there is no list to fill.
const settle = () =>
  act(async () => {
    for (let turn = 0; turn < 100; turn += 1) {
      await new Promise<void>((resolve) => setTimeout(resolve, 20));
      const list = document.querySelector("[data-virtuoso-scroller]");
      if (!list || list.querySelector("[data-item-index]")) return;
    }
  });

async function renderList(
  messages: Message[],
  extra: Partial<Parameters<typeof MessageList>[0]> = {},
  sizes = mockSizes,
) {
  const rendered = render(
    <MessageList
      messages={messages}
      hasMore={false}
      isLoadingMore={false}
      onLoadMore={() => undefined}
      currentUserId="me"
      lastReadMessageId={null}
      {...extra}
    />,
    {
      wrapper: ({ children }) => (
        <VirtuosoMockContext.Provider value={sizes}>{children}</VirtuosoMockContext.Provider>
      ),
    },
  );
  await settle();
  return rendered;
}

describe("MessageList", () => {
  it("shows the empty-channel text when there are no messages", async () => {
    await renderList([]);
    expect(screen.getByText("Aucun message. Démarrez la conversation !")).toBeTruthy();
  });

  it("shows the start of the channel, today's separator and one header per group", async () => {
    await renderList([message("a", 0), message("b", 1), message("c", 10)]);
    expect(await screen.findByText("Début du canal")).toBeTruthy();
    expect(await screen.findByText("Aujourd'hui")).toBeTruthy();
    expect(screen.getAllByText("Léo Martin")).toHaveLength(2);
    expect(screen.getByText("hello b")).toBeTruthy();
  });

  it("offers older messages and asks for them on click", async () => {
    const onLoadMore = vi.fn();
    await renderList([message("a", 0)], { hasMore: true, onLoadMore });
    fireEvent.click(await screen.findByText("Charger les messages précédents"));
    expect(onLoadMore).toHaveBeenCalledOnce();
  });

  it("shows a failed send with retry and discard, and highlights the user's reaction", async () => {
    const onRetrySend = vi.fn();
    const onReact = vi.fn();
    await renderList(
      [
        message("temp-1", 0, {
          senderId: "me",
          sendStatus: "failed",
          reactions: [{ emoji: "👍", count: 2, actorIds: ["me", "u2"] }],
        }),
      ],
      { onRetrySend, onReact },
    );
    expect(await screen.findByText("Échec de l'envoi")).toBeTruthy();
    fireEvent.click(screen.getByText("Réessayer"));
    expect(onRetrySend).toHaveBeenCalledWith("temp-1");
    // The virtualiser keeps its rows visibility-hidden until it has scrolled them into place,
    // which never happens without layout, so they have no accessible names here.
    const pill = screen.getByTestId("reaction-pill");
    expect(pill.textContent).toBe("👍 2");
    expect(pill.getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(pill);
    expect(onReact).toHaveBeenCalledWith("temp-1", "👍");
  });

  it("shows a deleted message as deleted and a deleted system line not at all", async () => {
    await renderList([
      message("a", 0, { deletedAt: new Date().toISOString(), content: "[deleted]" }),
      message("s", 1, { messageType: "system", content: "Léo joined", deletedAt: "x" }),
    ]);
    expect(await screen.findByText("Ce message a été supprimé.")).toBeTruthy();
    expect(screen.queryByText("Léo joined")).toBeNull();
  });

  it("counts others' new messages while the user reads older history, not the user's own", async () => {
    const first = [message("a", 0)];
    // A view shorter than its rows, so that it can stand away from the bottom.
    const onAtBottomChange = vi.fn();
    const { rerender } = await renderList(
      first,
      { onAtBottomChange },
      { viewportHeight: 60, itemHeight: 40 },
    );
    const view = document.querySelector("[data-virtuoso-scroller]") as HTMLElement;
    // happy-dom lays nothing out: give the view a tall content scrolled to its top.
    Object.defineProperty(view, "scrollHeight", { value: 2000 });
    Object.defineProperty(view, "clientHeight", { value: 400 });
    // The reader's wheel turns while the view stands at its end, then the view moves up.
    view.scrollTop = 1600;
    fireEvent.wheel(view, { deltaY: -400 });
    view.scrollTop = 0;
    fireEvent.scroll(view);
    await waitFor(() => expect(onAtBottomChange).toHaveBeenLastCalledWith(false));
    const props = {
      hasMore: false,
      isLoadingMore: false,
      onLoadMore: () => undefined,
      currentUserId: "me",
      lastReadMessageId: null,
      onAtBottomChange,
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
    await settle();
    expect(await screen.findByRole("button", { name: "↓ 2 nouveaux messages" })).toBeTruthy();
  });
});

describe("a target message (search results, activity entries)", () => {
  it("highlights a held target and reports it shown", async () => {
    const onTargetDone = vi.fn();
    const messages = Array.from({ length: 5 }, (_, i) => message(`m${i}`, i * 10));
    await renderList(messages, { targetMessageId: "m2", onTargetDone });
    const highlighted = await screen.findByTestId("highlighted-message");
    expect(highlighted.textContent).toContain("hello m2");
    expect(onTargetDone).toHaveBeenCalledTimes(1);
  });

  it("pages back while the target is not held, and gives up at the start of the channel", async () => {
    const onLoadMore = vi.fn();
    const onTargetDone = vi.fn();
    const messages = [message("m1", 0)];
    const view = await renderList(messages, {
      targetMessageId: "older",
      hasMore: true,
      onLoadMore,
      onTargetDone,
    });
    expect(onLoadMore).toHaveBeenCalledTimes(1);
    expect(onTargetDone).not.toHaveBeenCalled();
    view.rerender(
      <VirtuosoMockContext.Provider value={mockSizes}>
        <MessageList
          messages={messages}
          hasMore={false}
          isLoadingMore={false}
          onLoadMore={onLoadMore}
          currentUserId="me"
          lastReadMessageId={null}
          targetMessageId="older"
          onTargetDone={onTargetDone}
        />
      </VirtuosoMockContext.Provider>,
    );
    await settle();
    expect(onTargetDone).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId("highlighted-message")).toBeNull();
  });
});

import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation, useParams } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiContext, type ApiContextValue } from "../../../api/context";
import type { ActivityFeed as ActivityFeedAnswer, ActivityItem, Channel } from "../../../api/types";
import type * as Sanitizer from "../../../channel/markup/sanitizer";
import { channelStore, emptyChannelStoreData } from "../../../state/channelStore";
import { ActivityFeed, DraftsPage, UnreadPage } from "../index";

// happy-dom cannot host the sanitiser (see the helper); it is tested in a real engine instead.
vi.mock("../../../channel/markup/sanitizer", async (importOriginal) => ({
  ...(await importOriginal<typeof Sanitizer>()),
  sanitizeToFragment: (await import("../../../channel/markup/testing/parseWithoutSanitising"))
    .parseWithoutSanitising,
}));

const A = "aa11-22";
const B = "bb33-44";

function channel(id: string, extra: Partial<Channel> = {}): Channel {
  return { id, name: `name-${id}`, channelType: "public", ...extra };
}

function ChannelPage() {
  return <p data-testid="channel-page">{useParams().channelId}</p>;
}

function renderAt(path: string, element: React.ReactElement, api?: ApiContextValue) {
  const routed = (
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path={path} element={element} />
        <Route path="/channels/:channelId" element={<ChannelPage />} />
      </Routes>
    </MemoryRouter>
  );
  return render(api ? <ApiContext.Provider value={api}>{routed}</ApiContext.Provider> : routed);
}

beforeEach(() => {
  channelStore.setState(emptyChannelStoreData());
  localStorage.clear();
});
afterEach(cleanup);

describe("UnreadPage", () => {
  it("says all is caught up when nothing is unread", () => {
    renderAt("/unread", <UnreadPage />);
    expect(screen.getByTestId("unread-page").textContent).toContain("Vous êtes à jour !");
  });

  it("lists a hidden channel and shows a muted one without badges, then opens a row", () => {
    const store = channelStore.getState();
    store.setChannels([
      channel(A, { hidden: true }),
      channel(B, { notificationPreference: "muted" }),
    ]);
    store.setUnreadCount(A, 3);
    store.setMentionCount(A, 12);
    store.setUnreadCount(B, 4);
    renderAt("/unread", <UnreadPage />);

    const hidden = screen.getByTestId(`unread-row-${A}`);
    expect(within(hidden).getByRole("img", { name: "12 mentions" }).textContent).toBe("@9+");
    expect(within(hidden).getByRole("img", { name: "3 non lus" }).textContent).toBe("3");
    expect(within(screen.getByTestId(`unread-row-${B}`)).queryAllByRole("img")).toHaveLength(0);

    fireEvent.click(hidden);
    expect(screen.getByTestId("channel-page").textContent).toBe(A);
  });

  it("drops a channel as soon as it is read", () => {
    channelStore.getState().setChannels([channel(A)]);
    channelStore.getState().setUnreadCount(A, 1);
    renderAt("/unread", <UnreadPage />);
    act(() => channelStore.getState().clearUnreadCount(A));
    expect(screen.queryByTestId(`unread-row-${A}`)).toBeNull();
  });
});

describe("DraftsPage", () => {
  const channelKey = `norvex_draft_${A}`;
  const threadKey = `norvex_draft_${A}_${B}`;

  function holdDrafts(drafts: Record<string, string>) {
    for (const [key, text] of Object.entries(drafts)) {
      localStorage.setItem(key, text);
      channelStore.getState().setDraft(key, text);
    }
  }

  it("shows the empty text without drafts", () => {
    renderAt("/drafts", <DraftsPage />);
    expect(screen.getByTestId("drafts-page").textContent).toContain("Aucun brouillon");
  });

  it("deleting a thread draft leaves the channel draft, in the store and in storage", () => {
    channelStore.getState().setChannels([channel(A)]);
    holdDrafts({ [channelKey]: "channel **text**", [threadKey]: "thread text" });
    renderAt("/drafts", <DraftsPage />);
    expect(screen.getByTestId(`draft-row-${channelKey}`).querySelector("strong")?.textContent).toBe(
      "text",
    );

    fireEvent.click(screen.getByTestId(`draft-delete-${threadKey}`));

    expect(screen.queryByTestId(`draft-row-${threadKey}`)).toBeNull();
    expect(screen.getByTestId(`draft-row-${channelKey}`).textContent).toContain(`name-${A}`);
    expect(Object.keys(channelStore.getState().drafts)).toEqual([channelKey]);
    expect(localStorage.getItem(threadKey)).toBeNull();
    expect(localStorage.getItem(channelKey)).toBe("channel **text**");
    // Deleting does not open the channel.
    expect(screen.queryByTestId("channel-page")).toBeNull();
  });

  it("names a draft of a channel no longer in the store by its id and still opens it", () => {
    holdDrafts({ [channelKey]: "orphan" });
    renderAt("/drafts", <DraftsPage />);
    const row = screen.getByTestId(`draft-row-${channelKey}`);
    expect(row.textContent).toContain(A);
    fireEvent.click(row);
    expect(screen.getByTestId("channel-page").textContent).toBe(A);
  });
});

describe("ActivityFeed", () => {
  // A stand-in for the activity resource: the feed only needs its answers, not real HTTP.
  function apiAnswering(...answers: Array<ActivityFeedAnswer | Error>) {
    const list = vi.fn((limit: number) => {
      void limit;
      const answer = answers.shift() ?? new Error("no more answers");
      return answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer);
    });
    return { api: { activity: { list } } as unknown as ApiContextValue, list };
  }

  const today = new Date();
  const mention = {
    id: "m1",
    kind: "mention",
    actorName: "Ana",
    channelId: A,
    channelName: "general",
    preview: "hello @you",
    createdAt: today.toISOString(),
  } as const;
  const reaction = {
    id: "r1",
    kind: "reaction",
    channelId: B,
    channelName: "random",
    createdAt: today.toISOString(),
  } as const;

  it("loads 50 items, heads them with today, and opens an item's channel", async () => {
    const { api, list } = apiAnswering({ items: [mention, reaction] });
    renderAt("/", <ActivityFeed />, api);
    expect(screen.getByTestId("activity-feed").textContent).toBe("…");

    const item = await screen.findByTestId("activity-item-m1");
    expect(list).toHaveBeenCalledWith(50);
    expect(item.textContent).toContain("Ana vous a mentionné · general");
    expect(item.textContent).toContain("hello @you");
    const reacted = screen.getByTestId("activity-item-r1");
    expect(reacted.textContent).toContain("👍");
    expect(reacted.textContent).toContain("? a réagi à votre message · random");
    expect(screen.getAllByRole("heading").map((heading) => heading.textContent)).toEqual([
      "Aujourd'hui",
    ]);

    fireEvent.click(reacted);
    expect(screen.getByTestId("channel-page").textContent).toBe(B);
  });

  it("opens the channel at the entry's message when the server names it", async () => {
    const { api } = apiAnswering({ items: [{ ...mention, messageId: "msg-9" } as ActivityItem] });
    function Target() {
      const location = useLocation();
      return <p data-testid="target">{location.pathname + location.search}</p>;
    }
    render(
      <ApiContext.Provider value={api}>
        <MemoryRouter initialEntries={["/"]}>
          <Routes>
            <Route path="/" element={<ActivityFeed />} />
            <Route path="/channels/:channelId" element={<Target />} />
          </Routes>
        </MemoryRouter>
      </ApiContext.Provider>,
    );
    fireEvent.click(await screen.findByTestId("activity-item-m1"));
    expect(screen.getByTestId("target").textContent).toBe(`/channels/${A}?message=msg-9`);
  });

  it("shows the empty state when the first load fails", async () => {
    const { api } = apiAnswering(new Error("offline"));
    renderAt("/", <ActivityFeed />, api);
    expect(await screen.findByText("Rien pour le moment")).toBeTruthy();
  });

  it("reloads on window focus, keeping the list when that reload fails", async () => {
    const { api, list } = apiAnswering({ items: [mention] }, new Error("offline"), {
      items: [reaction],
    });
    renderAt("/", <ActivityFeed />, api);
    await screen.findByTestId("activity-item-m1");

    await act(async () => {
      window.dispatchEvent(new Event("focus"));
    });
    expect(list).toHaveBeenCalledTimes(2);
    expect(screen.getByTestId("activity-item-m1")).toBeTruthy();

    await act(async () => {
      window.dispatchEvent(new Event("focus"));
    });
    expect(await screen.findByTestId("activity-item-r1")).toBeTruthy();
    expect(screen.queryByTestId("activity-item-m1")).toBeNull();
  });
});

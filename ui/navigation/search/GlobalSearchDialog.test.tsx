import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { Channel } from "../../api/types";
import { sendJson } from "../../api/testing/loopbackServer";
import { channelStore, emptyChannelStoreData } from "../../state/channelStore";
import { exchanges, startBrowserReachableServer } from "../sidebar/testing/harness";
import { renderInFrame, seriousViolations } from "../testing/dialogHarness";
import { GlobalSearchDialog } from "./GlobalSearchDialog";
import { RECENT_SEARCHES_KEY } from "./recentSearches";

const CH = "0b7e6a56-3f55-4c1e-9d1b-3e1f2a9c8d70";
const MSG = "5d5e6f70-1111-4222-8333-444455556666";
const DOC = "7e7f8091-1111-4222-8333-444455556666";
const PERSON = "9a9b9c9d-1111-4222-8333-444455556666";

let server: Awaited<ReturnType<typeof startBrowserReachableServer>>;
beforeAll(async () => {
  server = await startBrowserReachableServer();
});
afterAll(() => server.close());

beforeEach(() => {
  server.requests.length = 0;
  localStorage.clear();
  channelStore.setState(emptyChannelStoreData());
  channelStore
    .getState()
    .setChannels([
      { id: CH, name: "design", channelType: "public" } as Channel,
      { id: "c2", name: "devops", channelType: "private" } as Channel,
    ]);
  server.answer((request, response) => {
    const path = request.url;
    if (path.startsWith("/norvex/api/v1/actors/search"))
      return sendJson(response, 200, [{ id: PERSON, displayName: "Denis Roy", type: "User" }]);
    if (path.startsWith("/norvex/api/v1/messages/search"))
      return sendJson(response, 200, [
        {
          id: MSG,
          content: "design review",
          senderName: "Léa",
          channelName: "design",
          channelId: CH,
        },
      ]);
    if (path.startsWith("/norvex/api/v1/documents/search"))
      return sendJson(response, 200, [{ id: DOC, name: "Charte design.pdf", path: "Marque" }]);
    sendJson(response, 404, {});
  });
});
afterEach(cleanup);

function open(onClose = () => {}) {
  return renderInFrame(<GlobalSearchDialog open onClose={onClose} />, server);
}

const field = () => screen.getByTestId("global-search-field") as HTMLInputElement;
const searchRequests = () => exchanges(server).map((r) => r.url);

describe("global search", () => {
  it("matches channels at once, then lists people, messages and documents from the server", async () => {
    open();
    fireEvent.change(field(), { target: { value: "d" } });
    expect(screen.getByTestId(`search-result-channel-${CH}`)).toBeTruthy();
    expect(screen.getByTestId("search-result-channel-c2")).toBeTruthy();
    await new Promise((r) => setTimeout(r, 350));
    expect(searchRequests()).toEqual([]);

    fireEvent.change(field(), { target: { value: "de " } });
    await screen.findByTestId(`search-result-message-${MSG}`);
    await screen.findByTestId(`search-result-document-${DOC}`);
    await screen.findByTestId(`search-result-person-${PERSON}`);
    expect(searchRequests().sort()).toEqual([
      "/norvex/api/v1/actors/search?q=de&include_agents=false",
      "/norvex/api/v1/documents/search?q=de",
      "/norvex/api/v1/messages/search?q=de",
    ]);
    // "de " with its space matches no channel name; the groups keep their order.
    const rows = [...document.querySelectorAll("[role=option]")].map((r) =>
      r.getAttribute("data-testid"),
    );
    expect(rows).toEqual([
      `search-result-person-${PERSON}`,
      `search-result-message-${MSG}`,
      `search-result-document-${DOC}`,
    ]);
    expect(screen.getByText("Léa · #design")).toBeTruthy();
    expect(screen.getByText("Marque")).toBeTruthy();
  });

  it("opens the chosen message with the keyboard and remembers the search", async () => {
    let closed = 0;
    const view = open(() => (closed += 1));
    fireEvent.change(field(), { target: { value: "design" } });
    await screen.findByTestId(`search-result-message-${MSG}`);
    await screen.findByTestId(`search-result-document-${DOC}`);
    await screen.findByTestId(`search-result-person-${PERSON}`);
    // channel, person, message: two steps down; the selection stops at the last row.
    fireEvent.keyDown(field(), { key: "ArrowDown" });
    fireEvent.keyDown(field(), { key: "ArrowDown" });
    const selected = document.querySelector("[aria-selected=true]");
    expect(selected?.getAttribute("data-testid")).toBe(`search-result-message-${MSG}`);
    expect(field().getAttribute("aria-activedescendant")).toBe(selected?.id);
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(closed).toBe(1);
    expect(view.location()).toBe(`/channels/${CH}?message=${MSG}`);
    expect(JSON.parse(localStorage.getItem(RECENT_SEARCHES_KEY)!)).toEqual(["design"]);
  });

  it("starts the conversation with a chosen person and opens it", async () => {
    const DM = "aaaabbbb-1111-4222-8333-444455556666";
    const previous = server;
    previous.answer((request, response) => {
      if (request.method === "POST" && request.url === "/norvex/api/v1/directs")
        return sendJson(response, 200, { id: DM, name: "Denis Roy", channelType: "direct" });
      return sendJson(response, 200, [{ id: PERSON, displayName: "Denis Roy", type: "User" }]);
    });
    const view = open();
    fireEvent.change(field(), { target: { value: "denis" } });
    fireEvent.click(await screen.findByTestId(`search-result-person-${PERSON}`));
    await waitFor(() => expect(view.location()).toBe(`/channels/${DM}`));
    const post = exchanges(server).find((r) => r.method === "POST");
    expect(JSON.parse(post!.body)).toEqual({ participant_ids: [PERSON] });
    expect(channelStore.getState().channels.some((c) => c.id === DM)).toBe(true);
  });

  it("shows recent searches for a blank query; a recent row fills the field without opening", async () => {
    localStorage.setItem(RECENT_SEARCHES_KEY, JSON.stringify(["budget", "design"]));
    const view = open();
    expect(screen.getByTestId("recent-searches").textContent).toContain("budget");
    fireEvent.click(screen.getByText("design"));
    expect(field().value).toBe("design");
    expect(view.location()).toBe("/");
    fireEvent.change(field(), { target: { value: "" } });
    fireEvent.click(screen.getByText("Effacer"));
    expect(screen.queryByTestId("recent-searches")).toBeNull();
    expect(localStorage.getItem(RECENT_SEARCHES_KEY)).toBeNull();
  });

  it("says when nothing matches, does nothing on Enter, and closes on Escape", async () => {
    let closed = 0;
    const view = open(() => (closed += 1));
    server.answer((_request, response) => sendJson(response, 500, {}));
    fireEvent.change(field(), { target: { value: "zzz" } });
    expect(screen.getByText("Aucun résultat")).toBeTruthy();
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(view.location()).toBe("/");
    expect(closed).toBe(0);
    fireEvent.keyDown(field(), { key: "Escape" });
    expect(closed).toBe(1);
  });

  it("has no serious accessibility violation, empty or with results", async () => {
    open();
    await act(async () => {
      await new Promise((r) => setTimeout(r, 60));
    });
    const portal = document.getElementById("modal-portal")!;
    expect(await seriousViolations(portal)).toEqual([]);
    fireEvent.change(field(), { target: { value: "design" } });
    await screen.findByTestId(`search-result-document-${DOC}`);
    expect(await seriousViolations(portal)).toEqual([]);
  });
});

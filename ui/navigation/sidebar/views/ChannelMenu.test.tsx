// The channel menu against a real loopback server: the sidebar moves rows at once, and puts
// them back when the server refuses.

import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { sendJson } from "../../../api/testing/loopbackServer";
import type { Channel } from "../../../api/types";
import {
  createHarness,
  exchanges,
  renderWith,
  startBrowserReachableServer,
  type Harness,
} from "../testing/harness";
import { ChannelSidebar } from "./ChannelSidebar";

type Server = Awaited<ReturnType<typeof startBrowserReachableServer>>;
let server: Server;
let harness: Harness;

beforeAll(async () => {
  server = await startBrowserReachableServer();
});
afterAll(() => server.close());
beforeEach(() => {
  harness = createHarness();
  server.requests.length = 0;
  server.answer((_request, response) => sendJson(response, 200, {}));
});
afterEach(() => {
  cleanup();
  localStorage.clear();
});

const ACME = "0b6f3f1e-8d7c-4c1a-9f55-1234567890ab";

function show(channels: Channel[]) {
  harness.channelStore.getState().setChannels(channels);
  renderWith(harness, <ChannelSidebar />, { server });
}

function openMenuOn(id: string, clientX = 40, clientY = 100) {
  fireEvent.contextMenu(screen.getAllByTestId(`channel-row-${id}`)[0], { clientX, clientY });
  return screen.getByTestId("channel-menu");
}

const rowsIn = (key: string) =>
  within(screen.getByTestId(`sidebar-section-${key}`))
    .queryAllByTestId(/^channel-row-/)
    .map((row) => row.dataset.testid?.replace("channel-row-", ""));

const acme = (fields: Partial<Channel> = {}): Channel => ({
  id: ACME,
  name: "acme",
  channelType: "public",
  ...fields,
});

describe("the channel menu", () => {
  it("opens at the pointer, pulled inside the window near the right edge", () => {
    show([acme()]);
    const menu = openMenuOn(ACME, window.innerWidth - 50, 100);
    expect(menu.style.left).toBe(`${window.innerWidth - 240}px`);
    expect(menu.style.top).toBe("100px");
    expect(menu.style.maxHeight).toBe("300px");
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(document, { key: "Escape" })],
    ["a click outside", () => fireEvent.click(screen.getByTestId("channel-menu-layer"))],
    [
      "a right click outside",
      () => fireEvent.contextMenu(screen.getByTestId("channel-menu-layer")),
    ],
  ])("closes on %s", (_how, close) => {
    show([acme()]);
    openMenuOn(ACME);
    close();
    expect(screen.queryByTestId("channel-menu")).toBeNull();
  });

  it("adds a favourite at once and tells the server", async () => {
    server.answer((_request, response) => sendJson(response, 200, { isFavorite: true }));
    show([acme()]);
    fireEvent.click(
      within(openMenuOn(ACME)).getByRole("menuitem", { name: "Ajouter aux favoris" }),
    );
    expect(screen.queryByTestId("channel-menu")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /Favoris/ }));
    expect(rowsIn("favorites")).toEqual([ACME]);
    await waitFor(() => expect(exchanges(server)).toHaveLength(1));
    expect(exchanges(server)[0].url).toBe(`/norvex/api/v1/channels/${ACME}/membership/favorite`);
    expect(
      within(openMenuOn(ACME)).getByRole("menuitem", { name: "Retirer des favoris" }),
    ).toBeTruthy();
  });

  it("takes a channel out of its section with an empty section name", async () => {
    show([
      acme({ section: "Clients" }),
      { id: "other", name: "other", channelType: "public", section: "Partenaires" },
    ]);
    const menu = openMenuOn(ACME);
    // Other sections are offered; the channel's own is offered as the one to leave.
    expect(within(menu).getByRole("menuitem", { name: "Partenaires" })).toBeTruthy();
    expect(within(menu).queryByRole("menuitem", { name: "Clients" })).toBeNull();
    fireEvent.click(within(menu).getByRole("menuitem", { name: "Retirer de « Clients »" }));

    expect(rowsIn("channels")).toEqual([ACME]);
    expect(screen.queryByTestId("sidebar-section-custom:Clients")).toBeNull();
    await waitFor(() => expect(exchanges(server)).toHaveLength(1));
    expect(JSON.parse(exchanges(server)[0].body)).toEqual({ section: "" });
  });

  it("files a channel in a new section named in the menu", async () => {
    show([acme()]);
    fireEvent.click(within(openMenuOn(ACME)).getByRole("menuitem", { name: "Nouvelle section…" }));
    const field = screen.getByPlaceholderText("Nom de la section");
    expect(document.activeElement).toBe(field);
    expect(field.getAttribute("maxlength")).toBe("60");

    fireEvent.change(field, { target: { value: "   " } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(screen.getByTestId("channel-menu")).toBeTruthy();

    fireEvent.change(field, { target: { value: "  Clients " } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(screen.queryByTestId("channel-menu")).toBeNull();
    expect(rowsIn("custom:Clients")).toEqual([ACME]);
    await waitFor(() => expect(exchanges(server)).toHaveLength(1));
    expect(JSON.parse(exchanges(server)[0].body)).toEqual({ section: "Clients" });
  });

  it("starts again with a plain menu after closing the section field", () => {
    show([acme()]);
    fireEvent.click(within(openMenuOn(ACME)).getByRole("menuitem", { name: "Nouvelle section…" }));
    fireEvent.keyDown(document, { key: "Escape" });
    openMenuOn(ACME);
    expect(screen.queryByPlaceholderText("Nom de la section")).toBeNull();
  });

  it("hides a channel at once and brings it back when the server refuses", async () => {
    let release = () => {};
    server.answer((_request, response) => {
      release = () => sendJson(response, 500, { error: "nope" });
    });
    show([acme()]);
    fireEvent.click(within(openMenuOn(ACME)).getByRole("menuitem", { name: "Masquer ce canal" }));
    expect(rowsIn("channels")).toEqual([]);
    expect(screen.getByText("Masqués (1)")).toBeTruthy();

    await waitFor(() => expect(exchanges(server)).toHaveLength(1));
    act(() => release());
    await waitFor(() => expect(rowsIn("channels")).toEqual([ACME]));
    expect(screen.queryByText("Masqués (1)")).toBeNull();
  });

  it("offers to bring back a hidden channel", async () => {
    show([acme({ hidden: true })]);
    fireEvent.click(screen.getByRole("button", { name: /Masqués/ }));
    fireEvent.click(within(openMenuOn(ACME)).getByRole("menuitem", { name: "Rappeler ce canal" }));
    expect(rowsIn("channels")).toEqual([ACME]);
    await waitFor(() => expect(exchanges(server)).toHaveLength(1));
    expect(JSON.parse(exchanges(server)[0].body)).toEqual({ hidden: false });
  });
});

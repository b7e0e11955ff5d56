// @vitest-environment node
// Membership changes against a real loopback server: the store changes at once, the request goes
// out as the server expects it, and a refusal puts the previous state back.

import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { ApiClient } from "../../../api/client";
import { resourcesFor } from "../../../api/resources";
import {
  sendJson,
  startLoopbackServer,
  type LoopbackServer,
} from "../../../api/testing/loopbackServer";
import type { Channel } from "../../../api/types";
import { createChannelStore, type ChannelStore } from "../../../state/channelStore";
import { makeChannel } from "../../../state/testing/fixtures";
import { createMembershipActions, type MembershipActions } from "./membership";

const CHANNEL = "0b6f3f1e-8d7c-4c1a-9f55-1234567890ab";
const MEMBERSHIP = `/norvex/api/v1/channels/${CHANNEL}/membership`;

let server: LoopbackServer;
let store: ChannelStore;
let actions: MembershipActions;

beforeAll(async () => {
  server = await startLoopbackServer();
});
afterAll(() => server.close());
afterEach(() => {
  server.requests.length = 0;
  server.handle((_request, response) => sendJson(response, 200, {}));
});

function setUp(channel: Partial<Channel>) {
  store = createChannelStore({ storage: { keys: () => [], getItem: () => null } });
  store.getState().setChannels([makeChannel({ id: CHANNEL, ...channel })]);
  const client = new ApiClient({ baseUrl: server.baseUrl, getToken: async () => "tok" });
  actions = createMembershipActions(store, resourcesFor(client).channels);
}

const held = () => store.getState().channels[0];
const refuse = () => server.handle((_request, response) => sendJson(response, 500, {}));
const sent = () => server.requests.map((request) => [request.method, request.url, request.body]);

describe("moving a channel between sections", () => {
  it("files the channel at once and sends the section name", async () => {
    setUp({ section: null });
    const done = actions.moveToSection(CHANNEL, "Clients");
    expect(held().section).toBe("Clients");
    await done;
    expect(held().section).toBe("Clients");
    expect(sent()).toEqual([["PATCH", MEMBERSHIP, JSON.stringify({ section: "Clients" })]]);
  });

  it("sends an empty section to take a channel out, and holds no section meanwhile", async () => {
    setUp({ section: "Clients" });
    const done = actions.moveToSection(CHANNEL, "");
    expect(held().section).toBeNull();
    await done;
    expect(sent()).toEqual([["PATCH", MEMBERSHIP, JSON.stringify({ section: "" })]]);
  });

  it("puts the previous section back when the server refuses", async () => {
    setUp({ section: "Clients" });
    refuse();
    await actions.moveToSection(CHANNEL, "Partenaires");
    expect(held().section).toBe("Clients");
  });
});

describe("hiding a channel", () => {
  it.each([true, false])("sets hidden to %s at once and sends it", async (hidden) => {
    setUp({ hidden: !hidden });
    const done = actions.setHidden(CHANNEL, hidden);
    expect(held().hidden).toBe(hidden);
    await done;
    expect(sent()).toEqual([["PATCH", MEMBERSHIP, JSON.stringify({ hidden })]]);
  });

  it("sets the opposite value back when the server refuses", async () => {
    setUp({ hidden: false });
    refuse();
    await actions.setHidden(CHANNEL, true);
    expect(held().hidden).toBe(false);
  });
});

describe("toggling a favourite", () => {
  it("flips at once, then keeps what the server answers", async () => {
    setUp({ isFavorite: false });
    // The server may know better (another device toggled meanwhile).
    server.handle((_request, response) => sendJson(response, 200, { isFavorite: false }));
    const done = actions.toggleFavorite(CHANNEL);
    expect(held().isFavorite).toBe(true);
    await done;
    expect(held().isFavorite).toBe(false);
    expect(sent()).toEqual([["POST", `${MEMBERSHIP}/favorite`, ""]]);
  });

  it("sets it back when the server refuses", async () => {
    setUp({ isFavorite: true });
    refuse();
    await actions.toggleFavorite(CHANNEL);
    expect(held().isFavorite).toBe(true);
  });
});

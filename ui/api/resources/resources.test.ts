// @vitest-environment node
// The resource groups against a real loopback server: what goes on the wire for each operation.

import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { ApiClient } from "../client";
import { createApiContextValue } from "../context";
import { sendJson, startLoopbackServer, type LoopbackServer } from "../testing/loopbackServer";
import { resourcesFor, type ApiResources } from "./index";

let server: LoopbackServer;
let api: ApiResources;

beforeAll(async () => {
  server = await startLoopbackServer();
  api = resourcesFor(new ApiClient({ baseUrl: server.baseUrl, getToken: async () => "tok" }));
});
afterAll(() => server.close());
afterEach(() => {
  server.requests.length = 0;
  server.handle((_request, response) => sendJson(response, 200, {}));
});

const V1 = "/norvex/api/v1";
const C = "0b6f3f1e-8d7c-4c1a-9f55-1234567890ab";
const M = "9a1b2c3d-0000-4000-8000-000000000001";

type Case = [
  name: string,
  call: () => Promise<unknown>,
  method: string,
  url: string,
  body?: unknown,
];

const cases: Case[] = [
  // Query building
  [
    "messages without options has no query",
    () => api.channels.messages(C),
    "GET",
    `${V1}/channels/${C}/messages`,
  ],
  [
    "messages with only before",
    () => api.channels.messages(C, { before: M }),
    "GET",
    `${V1}/channels/${C}/messages?before=${M}`,
  ],
  [
    "messages in the order before, limit, parent_id",
    () => api.channels.messages(C, { parentId: "p", limit: 50, before: "b" }),
    "GET",
    `${V1}/channels/${C}/messages?before=b&limit=50&parent_id=p`,
  ],
  [
    "messages with limit 0 counts as not given",
    () => api.channels.messages(C, { limit: 0 }),
    "GET",
    `${V1}/channels/${C}/messages`,
  ],
  [
    "removeReaction encodes the emoji as one path segment",
    () => api.channels.removeReaction(C, M, "👍"),
    "DELETE",
    `${V1}/channels/${C}/messages/${M}/reactions/%F0%9F%91%8D`,
  ],
  [
    "removeMember puts the member in the query",
    () => api.channels.removeMember(C, M),
    "DELETE",
    `${V1}/channels/${C}/remove_member?member_id=${M}`,
    "",
  ],
  [
    "events asks from a sequence number",
    () => api.channels.events(C, 42),
    "GET",
    `${V1}/channels/${C}/events?since_seq=42`,
  ],
  [
    "searchActors encodes free text as a component",
    () => api.channels.searchActors("é & co"),
    "GET",
    `${V1}/actors/search?q=%C3%A9%20%26%20co`,
  ],
  [
    "me.searchActors includes agents by default",
    () => api.me.searchActors("ana"),
    "GET",
    `${V1}/actors/search?q=ana`,
  ],
  [
    "me.searchActors can exclude agents",
    () => api.me.searchActors("ana", { includeAgents: false }),
    "GET",
    `${V1}/actors/search?q=ana&include_agents=false`,
  ],
  [
    "mentionableActors sends an empty query",
    () => api.channels.mentionableActors(C, ""),
    "GET",
    `${V1}/channels/${C}/mentionable_actors?q=`,
  ],
  [
    "mentionableActors without a query",
    () => api.channels.mentionableActors(C),
    "GET",
    `${V1}/channels/${C}/mentionable_actors`,
  ],
  [
    "mentionableDocuments drops an empty query",
    () => api.channels.mentionableDocuments(C, ""),
    "GET",
    `${V1}/channels/${C}/mentionable_documents`,
  ],
  [
    "browseDocuments prefers the folder",
    () => api.channels.browseDocuments({ folderId: "f", workspaceId: "w" }),
    "GET",
    `${V1}/documents/browse?folder_id=f`,
  ],
  [
    "browseDocuments by workspace",
    () => api.channels.browseDocuments({ workspaceId: "w" }),
    "GET",
    `${V1}/documents/browse?workspace_id=w`,
  ],
  [
    "browseDocuments at the root",
    () => api.channels.browseDocuments(),
    "GET",
    `${V1}/documents/browse`,
  ],
  ["activity asks 30 by default", () => api.activity.list(), "GET", `${V1}/activity?limit=30`],
  ["activity with a given limit", () => api.activity.list(50), "GET", `${V1}/activity?limit=50`],
  // Bodies
  [
    "wake without text sends no body",
    () => api.missions.wake(M),
    "POST",
    `${V1}/missions/${M}/wake`,
    "",
  ],
  [
    "wake with text sends it",
    () => api.missions.wake(M, "reprends"),
    "POST",
    `${V1}/missions/${M}/wake`,
    { text: "reprends" },
  ],
  [
    "create omits an empty description and no members",
    () => api.channels.create({ name: "n", description: "", channelType: "public", memberIds: [] }),
    "POST",
    `${V1}/channels`,
    { name: "n", channel_type: "public" },
  ],
  [
    "create with description and members",
    () =>
      api.channels.create({
        name: "n",
        description: "d",
        channelType: "private",
        memberIds: ["a"],
      }),
    "POST",
    `${V1}/channels`,
    { name: "n", description: "d", channel_type: "private", member_ids: ["a"] },
  ],
  [
    "createProjectChannel without project type",
    () => api.channels.createProjectChannel({ name: "p", description: "", agentId: "ag" }),
    "POST",
    `${V1}/project_channels`,
    { name: "p", description: "", agent_id: "ag" },
  ],
  [
    "sendMessage in snake_case",
    () =>
      api.channels.sendMessage(C, {
        content: "hi",
        parentId: "p",
        attachmentIds: ["u"],
        clientId: "k",
      }),
    "POST",
    `${V1}/channels/${C}/messages`,
    { content: "hi", parent_id: "p", attachment_ids: ["u"], client_id: "k" },
  ],
  [
    "update sends the one changed key",
    () => api.channels.update(C, { topic: "t" }),
    "PATCH",
    `${V1}/channels/${C}`,
    { topic: "t" },
  ],
  [
    "markRead",
    () => api.channels.markRead(C, M),
    "POST",
    `${V1}/channels/${C}/mark_read`,
    { message_id: M },
  ],
  [
    "setSection with an empty name",
    () => api.channels.setSection(C, ""),
    "PATCH",
    `${V1}/channels/${C}/membership`,
    { section: "" },
  ],
  [
    "updateMembership",
    () => api.channels.updateMembership(C, "muted"),
    "PATCH",
    `${V1}/channels/${C}/membership`,
    { notification_preference: "muted" },
  ],
  [
    "toggleFavorite",
    () => api.channels.toggleFavorite(C),
    "POST",
    `${V1}/channels/${C}/membership/favorite`,
    "",
  ],
  [
    "messageInteraction omits absent values",
    () => api.channels.messageInteraction(C, M, { blockId: "b", actionId: "a" }),
    "POST",
    `${V1}/channels/${C}/messages/${M}/interactions`,
    { block_id: "b", action_id: "a" },
  ],
  [
    "approveProject",
    () => api.channels.approveProject(C, "pr"),
    "POST",
    `${V1}/channels/${C}/approve_project`,
    { project_id: "pr" },
  ],
  [
    "directs.create",
    () => api.directs.create([M]),
    "POST",
    `${V1}/directs`,
    { participant_ids: [M] },
  ],
  [
    "respondInteraction",
    () => api.missions.respondInteraction(M, "i1", { selected: ["yes"], text: "oui" }),
    "POST",
    `${V1}/missions/${M}/interactions/i1/respond`,
    { selected: ["yes"], text: "oui" },
  ],
  ["agents.list", () => api.agents.list(), "GET", `${V1}/actors/agents`],
  [
    "an id is encoded as one segment",
    () => api.channels.show("../me"),
    "GET",
    `${V1}/channels/..%2Fme`,
  ],
];

describe("resource groups", () => {
  it.each(cases)("%s", async (_name, call, method, url, body) => {
    await call();
    expect(server.requests).toHaveLength(1);
    const [request] = server.requests;
    expect(request.method).toBe(method);
    expect(request.url).toBe(url);
    if (body === "") expect(request.body).toBe("");
    else if (body !== undefined) expect(JSON.parse(request.body)).toEqual(body);
  });

  it("sends the avatar as a multipart form whose single field is user[avatar]", async () => {
    await api.me.uploadAvatar(new Blob(["png"], { type: "image/png" }));
    const [request] = server.requests;
    expect(request.method).toBe("PATCH");
    expect(request.url).toBe(`${V1}/me`);
    expect(request.headers["content-type"]).toMatch(/^multipart\/form-data/);
    expect(request.body.match(/ name="[^"]*"/g)).toEqual([' name="user[avatar]"']);
  });

  it("uploads a file under the field file", async () => {
    server.handle((_request, response) => sendJson(response, 201, { id: "up1" }));
    await expect(api.channels.uploadFile(new Blob(["x"]))).resolves.toEqual({ id: "up1" });
    expect(server.requests[0].body.match(/ name="[^"]*"/g)).toEqual([' name="file"']);
  });

  it("reads a pins answer without a list as no pins", async () => {
    await expect(api.channels.pins(C)).resolves.toEqual({ pins: [] });
  });

  it("builds the groups once per client and exposes them with the client in the context", () => {
    const client = new ApiClient({ baseUrl: "https://h.example", getToken: async () => null });
    expect(resourcesFor(client)).toBe(resourcesFor(client));
    const context = createApiContextValue(client);
    expect(context.client).toBe(client);
    expect(context.baseUrl).toBe("https://h.example");
    expect(context.channels).toBe(resourcesFor(client).channels);
  });
});

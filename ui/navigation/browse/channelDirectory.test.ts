import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../api/client";
import { createApiContextValue } from "../../api/context";
import { sendJson } from "../../api/testing/loopbackServer";
import { exchanges, startBrowserReachableServer } from "../sidebar/testing/harness";
import type { Channel } from "../../api/types";
import { directoryEntries, discoverPublicChannels, filterDirectory } from "./channelDirectory";

const ch = (id: string, name: string, extra: Partial<Channel> = {}): Channel =>
  ({ id, name, channelType: "public", ...extra }) as Channel;

describe("channel directory", () => {
  const mine = [
    ch("m1", "général", { topic: "Annonces", membershipsCount: 12 }),
    ch("d1", "Léa", { channelType: "direct" }),
    ch("p1", "rh", { channelType: "private" }),
  ];
  const others = [
    ch("o1", "Design", { description: "Maquettes", membershipsCount: 1, isMember: false }),
    ch("m1", "général"),
    ch("o2", "secret", { channelType: "private", isMember: false }),
  ];

  it("lists public channels once, by name, telling the joined from the others", () => {
    const entries = directoryEntries(mine, others);
    expect(entries).toEqual([
      { id: "o1", name: "Design", topic: "Maquettes", memberCount: 1, isMember: false },
      { id: "m1", name: "général", topic: "Annonces", memberCount: 12, isMember: true },
    ]);
  });

  it.each([
    ["", ["o1", "m1"]],
    ["GENE", ["m1"]],
    ["general", ["m1"]],
    ["maquette", ["o1"]],
    ["zz", []],
  ])("filter %j keeps %j", (text, ids) => {
    expect(filterDirectory(directoryEntries(mine, others), text).map((e) => e.id)).toEqual(ids);
  });
});

describe("discovering public channels", () => {
  let server: Awaited<ReturnType<typeof startBrowserReachableServer>>;
  beforeAll(async () => {
    server = await startBrowserReachableServer();
  });
  afterAll(() => server.close());
  beforeEach(() => {
    server.requests.length = 0;
  });

  it("reads only the public channels the user does not hold yet; an unreadable one is left out", async () => {
    server.answer((request, response) => {
      if (request.url.includes("/mentionable_channels"))
        return sendJson(response, 200, [
          { id: "known", name: "général", channelType: "public" },
          { id: "priv", name: "rh", channelType: "private" },
          { id: "new1", name: "design", channelType: "public" },
          { id: "gone", name: "ancien", channelType: "public" },
        ]);
      if (request.url.endsWith("/channels/new1"))
        return sendJson(response, 200, {
          channel: { id: "new1", name: "design", channelType: "public", membershipsCount: 4 },
          messages: [],
        });
      sendJson(response, 404, { error: "not found" });
    });
    const api = createApiContextValue(
      new ApiClient({ baseUrl: server.baseUrl, getToken: async () => "tok" }),
    );
    const found = await discoverPublicChannels(api, "anchor", new Set(["known"]));
    expect(found.map((c) => c.id)).toEqual(["new1"]);
    expect(
      exchanges(server)
        .map((r) => r.url)
        .sort(),
    ).toEqual([
      "/norvex/api/v1/channels/anchor/mentionable_channels?q=",
      "/norvex/api/v1/channels/gone",
      "/norvex/api/v1/channels/new1",
    ]);
  });
});

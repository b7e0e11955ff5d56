// @vitest-environment node
//
// The request core and resource groups against norvex-devserver over real HTTP. Skipped when the
// dev server has not been built (the full build requires it).

import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { devServerAvailable, startDevServer, type DevServer } from "../realtime/testing/devServer";
import { ApiClient, ApiError } from "./client";
import { resourcesFor } from "./resources";

describe.skipIf(!devServerAvailable)("resource groups against the dev server", () => {
  let server: DevServer;
  let token: string;

  beforeAll(async () => {
    server = await startDevServer();
    token = await server.signIn("camille@norvex.test");
  });
  afterAll(() => server?.stop());

  function client(getToken: () => string | null, onUnauthorized = vi.fn()) {
    return new ApiClient({
      baseUrl: server.baseUrl,
      getToken: async () => getToken(),
      onUnauthorized,
    });
  }

  it("lists channels, posts a message and reads it back with its counters", async () => {
    const api = resourcesFor(client(() => token));
    const { channels } = await api.channels.list();
    expect(channels.length).toBeGreaterThan(0);
    const target = channels.find((c) => c.channelType === "public") ?? channels[0];

    const text = "Réunion à 14 h — @[Léa](00000000-0000-4000-8000-000000000000) ?";
    const sent = await api.channels.sendMessage(target.id, { content: text, clientId: "c-1" });
    expect(sent.content).toBe(text);

    const page = await api.channels.messages(target.id, { limit: 5 });
    expect(page.messages.some((m) => m.id === sent.id)).toBe(true);
    const counts = await api.channels.unreadCounts();
    expect(typeof counts.unreadCounts).toBe("object");
  });

  it("fails with the status and body of a refused request, and signs out once on 401", async () => {
    const onUnauthorized = vi.fn();
    const anonymous = resourcesFor(client(() => "not-a-token", onUnauthorized));
    const refused = await anonymous.channels.list().catch((e: unknown) => e);
    expect(refused).toBeInstanceOf(ApiError);
    expect((refused as ApiError).status).toBe(401);
    expect(onUnauthorized).toHaveBeenCalledTimes(1);

    const missing = await resourcesFor(client(() => token))
      .channels.show("00000000-0000-4000-8000-000000000000")
      .catch((e: unknown) => e);
    expect((missing as ApiError).status).toBe(404);
  });
});

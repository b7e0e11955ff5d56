// Renders sidebar views with their own stores, a memory router and, when a server is given, the
// API context of a real client talking to it.

import { render, type RenderResult } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter, useLocation } from "react-router";
import type { ServerResponse } from "node:http";
import { ApiClient } from "../../../api/client";
import { ApiContext, createApiContextValue } from "../../../api/context";
import {
  startLoopbackServer,
  type LoopbackServer,
  type RecordedRequest,
} from "../../../api/testing/loopbackServer";
import { createChannelStore, type ChannelStore } from "../../../state/channelStore";
import { createPresenceStore, type PresenceStore } from "../../../realtime/presenceStore";
import { SidebarStoresProvider } from "../stores";

export interface Harness {
  channelStore: ChannelStore;
  presenceStore: PresenceStore;
}

export function createHarness(): Harness {
  return {
    channelStore: createChannelStore({ storage: { keys: () => [], getItem: () => null } }),
    presenceStore: createPresenceStore(),
  };
}

function LocationProbe() {
  return <output data-testid="location">{useLocation().pathname}</output>;
}

export function renderWith(
  harness: Harness,
  view: ReactNode,
  options: { server?: LoopbackServer; path?: string } = {},
): RenderResult {
  const tree = (
    <MemoryRouter initialEntries={[options.path ?? "/"]}>
      <SidebarStoresProvider {...harness}>{view}</SidebarStoresProvider>
      <LocationProbe />
    </MemoryRouter>
  );
  if (!options.server) return render(tree);
  const client = new ApiClient({ baseUrl: options.server.baseUrl, getToken: async () => "tok" });
  return render(<ApiContext value={createApiContextValue(client)}>{tree}</ApiContext>);
}

/**
 * A loopback server the test document may call: the document's origin differs from the
 * server's, so it answers the browser's preflight and allows the origin.
 */
export async function startBrowserReachableServer(): Promise<
  LoopbackServer & {
    answer(handler: (request: RecordedRequest, response: ServerResponse) => void): void;
  }
> {
  const server = await startLoopbackServer();
  const answer = (handler: (request: RecordedRequest, response: ServerResponse) => void) =>
    server.handle((request, response) => {
      response.setHeader("Access-Control-Allow-Origin", "*");
      response.setHeader("Access-Control-Allow-Headers", "*");
      response.setHeader("Access-Control-Allow-Methods", "GET, POST, PATCH, DELETE");
      if (request.method === "OPTIONS") {
        response.writeHead(204);
        response.end();
        return;
      }
      handler(request, response);
    });
  answer((_request, response) => {
    response.writeHead(200, { "Content-Type": "application/json" });
    response.end("{}");
  });
  return Object.assign(server, { answer });
}

/** The requests other than preflights. */
export function exchanges(server: LoopbackServer): RecordedRequest[] {
  return server.requests.filter((request) => request.method !== "OPTIONS");
}

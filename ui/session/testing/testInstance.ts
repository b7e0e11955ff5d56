// A workspace instance's sign-in endpoints on a real loopback HTTP server (Node test environment
// only): OAuth configuration, token endpoint (code and refresh grants) and the profile.

import {
  sendJson,
  startLoopbackServer,
  type LoopbackServer,
  type RecordedRequest,
} from "../../api/testing/loopbackServer";
import { createCredentialStore } from "../credentialStore";
import { credentialsOn, type Credentials } from "../credentials";
import type { SignInListener } from "../session";
import { FakeVault, MemoryStorage } from "./fakeVault";

export const CLIENT_ID = "client-42";
export const GOOD_CODE = "good-code";
export const PROFILE = { id: "5b0c7a3e-0000-4000-8000-000000000001", displayName: "Ada Lovelace" };

export interface InstanceBehaviour {
  configStatus: number;
  refreshStatus: number;
  profileStatus: number;
  /** Replaces the configuration's JSON body (a server that is no workspace). */
  configBody?: string;
  /** Answers the configuration or the profile this much later. */
  configDelayMs?: number;
  profileDelayMs?: number;
}

export interface TestInstance {
  server: LoopbackServer;
  behaviour: InstanceBehaviour;
  /** Requests other than the OAuth configuration, e.g. "POST /oauth/token refresh_token". */
  exchanges(): string[];
  issued: number;
}

export async function startTestInstance(): Promise<TestInstance> {
  const server = await startLoopbackServer();
  const instance: TestInstance = {
    server,
    behaviour: { configStatus: 200, refreshStatus: 200, profileStatus: 200 },
    issued: 0,
    exchanges: () => server.requests.filter((r) => !r.url.endsWith("/oauth_config")).map(describe),
  };
  server.handle((request, response) => {
    const { behaviour } = instance;
    if (request.url === "/norvex/api/v1/oauth_config") {
      const answer = () => {
        if (behaviour.configBody === undefined) {
          sendJson(response, behaviour.configStatus, { clientId: CLIENT_ID, cableUrl: "/cable" });
        } else {
          response.writeHead(behaviour.configStatus, { "Content-Type": "text/html" });
          response.end(behaviour.configBody);
        }
      };
      if (behaviour.configDelayMs) setTimeout(answer, behaviour.configDelayMs);
      else answer();
    } else if (request.url === "/oauth/token") {
      const body = JSON.parse(request.body) as { grant_type: string; code?: string };
      const status =
        body.grant_type === "refresh_token"
          ? behaviour.refreshStatus
          : body.code === GOOD_CODE
            ? 200
            : 400;
      if (status !== 200) return sendJson(response, status, { error: "refused" });
      instance.issued += 1;
      sendJson(response, 200, {
        access_token: `access-${instance.issued}`,
        refresh_token: `refresh-${instance.issued}`,
        created_at: Math.floor(Date.now() / 1000),
        expires_in: 7200,
      });
    } else if (request.url === "/norvex/api/v1/me") {
      const answer = () => sendJson(response, behaviour.profileStatus, PROFILE);
      if (behaviour.profileDelayMs) setTimeout(answer, behaviour.profileDelayMs);
      else answer();
    } else {
      sendJson(response, 404, {});
    }
  });
  return instance;
}

function describe(request: RecordedRequest): string {
  if (request.url === "/oauth/token") {
    return `POST /oauth/token ${(JSON.parse(request.body) as { grant_type: string }).grant_type}`;
  }
  return `${request.method} ${request.url} ${request.headers.authorization ?? "anonymous"}`;
}

/** The real credential store on an in-memory vault. */
export function memoryCredentials(vault = new FakeVault(), storage = new MemoryStorage()) {
  const credentials: Credentials = credentialsOn(
    createCredentialStore({ vault, passphrase: "twenty-char-phrase!!", storage: () => storage }),
  );
  return { credentials, vault, storage };
}

/**
 * The shell's loopback listeners reduced to their slots (the real ones are native code): one slot
 * per port, as the shell keeps them. `redirect` plays the browser's redirect, by default to the
 * most recent listener.
 */
export class SlotListener implements SignInListener {
  ports: number[] = [];
  /** Ports in the order their listeners were closed. */
  stopped: number[] = [];
  polls = 0;
  /** Ports each poll asked for. */
  polledPorts: number[] = [];
  failStart: string | null = null;
  failPoll: string | null = null;
  /** When set, start() waits for this before answering. */
  startGate: Promise<void> | null = null;
  private slots = new Map<number, string | null>();

  async start() {
    if (this.failStart) throw new Error(this.failStart);
    const port = 40_000 + this.ports.length;
    this.ports.push(port);
    this.slots.set(port, null);
    if (this.startGate) await this.startGate;
    return port;
  }

  async poll(port: number) {
    this.polls += 1;
    this.polledPorts.push(port);
    if (this.failPoll) throw new Error(this.failPoll);
    const url = this.slots.get(port) ?? null;
    if (this.slots.has(port)) this.slots.set(port, null);
    return url;
  }

  async stop(port: number) {
    this.stopped.push(port);
    this.slots.delete(port);
  }

  /** Listeners still open. */
  open(): number[] {
    return [...this.slots.keys()];
  }

  redirect(query: string, port = this.ports.at(-1)) {
    if (port !== undefined && this.slots.has(port)) {
      this.slots.set(port, `http://127.0.0.1:${port}/callback${query}`);
    }
  }
}

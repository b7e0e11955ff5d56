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
      sendJson(response, behaviour.configStatus, { clientId: CLIENT_ID, cableUrl: "/cable" });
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
      sendJson(response, behaviour.profileStatus, PROFILE);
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
 * The shell's loopback listener reduced to its slot: the real one is native code. `redirect`
 * plays the browser's redirect to the most recent listener.
 */
export class SlotListener implements SignInListener {
  ports: number[] = [];
  polls = 0;
  failStart: string | null = null;
  failPoll: string | null = null;
  private slot: string | null = null;

  async start() {
    if (this.failStart) throw new Error(this.failStart);
    this.slot = null;
    const port = 40_000 + this.ports.length;
    this.ports.push(port);
    return port;
  }

  async poll() {
    this.polls += 1;
    if (this.failPoll) throw new Error(this.failPoll);
    const url = this.slot;
    this.slot = null;
    return url;
  }

  redirect(query: string) {
    this.slot = `http://127.0.0.1:${this.ports.at(-1)}/callback${query}`;
  }
}

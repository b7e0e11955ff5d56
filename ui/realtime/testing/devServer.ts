// norvex-devserver for integration tests (Node test environment only): started on a free
// loopback port with an in-memory database, the minimal seed and its test controls.

import { spawn, type ChildProcess } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { existsSync } from "node:fs";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

export const DEVSERVER_BIN =
  process.env.NORVEX_DEVSERVER_BIN ??
  fileURLToPath(new URL("../../../build/devserver/norvex-devserver", import.meta.url));

export const devServerAvailable = existsSync(DEVSERVER_BIN);

// The full build sets this, so a dev server that is missing there fails instead of skipping.
if (process.env.NORVEX_REQUIRE_DEVSERVER === "1" && !devServerAvailable) {
  throw new Error(`norvex-devserver not found at ${DEVSERVER_BIN}`);
}

export interface DevServer {
  baseUrl: string;
  /** Signs a seeded account in through the test-approved authorization page; the access token. */
  signIn(account: string): Promise<string>;
  control(path: string, body?: unknown): Promise<void>;
  stop(): void;
}

const base64Url = (bytes: Buffer) => bytes.toString("base64url");

/** `extraArgs` are passed on (e.g. "--event-retention", "2"). */
export async function startDevServer(extraArgs: readonly string[] = []): Promise<DevServer> {
  const child: ChildProcess = spawn(
    DEVSERVER_BIN,
    ["--port", "0", "--seed", "minimal", "--test-controls", "--data", ":memory:", ...extraArgs],
    { stdio: ["ignore", "pipe", "ignore"] },
  );
  const stop = () => {
    if (child.exitCode === null) child.kill("SIGTERM");
  };
  const lines = createInterface({ input: child.stdout! });
  const ready = await new Promise<string>((resolve, reject) => {
    lines.once("line", resolve);
    child.once("exit", (code) => reject(new Error(`norvex-devserver exited (${code})`)));
  });
  lines.close();
  // Keep draining its output: a full pipe would stall the server mid-request.
  child.stdout!.resume();
  const baseUrl = /https?:\/\/\S+/.exec(ready)?.[0].replace(/\/$/, "");
  if (!baseUrl) {
    stop();
    throw new Error(`norvex-devserver did not announce its URL: ${ready}`);
  }

  const json = async (response: Response) => {
    if (!response.ok) throw new Error(`${response.status} ${await response.text()}`);
    return response.status === 204
      ? undefined
      : ((await response.json()) as Record<string, unknown>);
  };

  return {
    baseUrl,
    stop,
    async control(path, body) {
      await json(
        await fetch(`${baseUrl}${path}`, {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify(body ?? {}),
        }),
      );
    },
    async signIn(account) {
      const config = await json(await fetch(`${baseUrl}/norvex/api/v1/oauth_config`));
      const clientId = String(config?.clientId);
      const verifier = base64Url(randomBytes(48));
      const challenge = base64Url(createHash("sha256").update(verifier).digest());
      const redirectUri = "http://127.0.0.1:9/callback";
      const query = new URLSearchParams({
        response_type: "code",
        client_id: clientId,
        redirect_uri: redirectUri,
        code_challenge: challenge,
        code_challenge_method: "S256",
        test_auto_approve: account,
      });
      const approval = await fetch(`${baseUrl}/oauth/authorize?${query}`, { redirect: "manual" });
      const code = new URL(approval.headers.get("location") ?? "").searchParams.get("code");
      if (!code) throw new Error(`no authorization code (${approval.status})`);
      const tokens = await json(
        await fetch(`${baseUrl}/oauth/token`, {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify({
            grant_type: "authorization_code",
            code,
            code_verifier: verifier,
            redirect_uri: redirectUri,
            client_id: clientId,
          }),
        }),
      );
      return String(tokens?.access_token);
    },
  };
}

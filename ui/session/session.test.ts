// @vitest-environment node
// The instance is a real loopback HTTP server; the vault and the shell's listener are in-memory
// stand-ins (both are native code, exercised by the end-to-end tests).

import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { createAuthStore, type AuthStore } from "../state/authStore";
import { CLIENT_ID_KEY, INSTANCE_URL_KEY } from "./credentialStore";
import type { Credentials } from "./credentials";
import { createSession, restoreRetryDelay, type Session } from "./session";
import { SignInError } from "./signInErrors";
import {
  CLIENT_ID,
  GOOD_CODE,
  PROFILE,
  SlotListener,
  memoryCredentials,
  startTestInstance,
  type TestInstance,
} from "./testing/testInstance";
import type { FakeVault } from "./testing/fakeVault";

let instance: TestInstance;
let credentials: Credentials;
let vault: FakeVault;
let listener: SlotListener;
let opened: string[];
let session: Session;
let store: AuthStore;
let logs: string[];

beforeAll(async () => {
  instance = await startTestInstance();
});
afterAll(() => instance.server.close());

beforeEach(() => {
  instance.server.requests.length = 0;
  instance.behaviour = { configStatus: 200, refreshStatus: 200, profileStatus: 200 };
  ({ credentials, vault } = memoryCredentials());
  listener = new SlotListener();
  opened = [];
  session = createSession({
    credentials,
    listener,
    openInBrowser: async (url) => void opened.push(url),
  });
  store = createAuthStore();
  logs = [];
  for (const level of ["log", "warn", "error"] as const) {
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => {
      logs.push(args.map(String).join(" "));
    });
  }
});
afterEach(() => {
  session.cancelSignIn();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const nowSeconds = () => Math.floor(Date.now() / 1000);

async function storeSignedInState(expiresInSeconds: number, clientId = CLIENT_ID) {
  await credentials.saveTokens({
    access_token: "stored-access",
    refresh_token: "stored-refresh",
    created_at: nowSeconds(),
    expires_in: expiresInSeconds,
  });
  if (clientId) await credentials.store.write(CLIENT_ID_KEY, clientId);
  await credentials.store.write(INSTANCE_URL_KEY, instance.server.baseUrl);
}

describe("restoring a stored session", () => {
  it("answers false without any request when no tokens are stored", async () => {
    expect(await session.restoreSession(store, instance.server.baseUrl)).toBe(false);
    expect(logs).toContain("[restoreSession] no stored tokens");
    expect(instance.server.requests).toHaveLength(0);
  });

  it("uses a token valid for more than 60 s as it is and loads the user", async () => {
    await storeSignedInState(3600);
    expect(await session.restoreSession(store, instance.server.baseUrl)).toBe(true);
    expect(instance.exchanges()).toEqual(["GET /norvex/api/v1/me Bearer stored-access"]);
    expect(store.getState()).toMatchObject({
      accessToken: "stored-access",
      user: PROFILE,
      instanceUrl: instance.server.baseUrl,
    });
  });

  it("refreshes a token within 60 s of expiry first, and stores the new one", async () => {
    await storeSignedInState(30);
    expect(await session.restoreSession(store, instance.server.baseUrl)).toBe(true);
    expect(instance.exchanges()).toEqual([
      "POST /oauth/token refresh_token",
      "GET /norvex/api/v1/me Bearer access-" + instance.issued,
    ]);
    expect((await credentials.loadTokens())?.accessToken).toBe(`access-${instance.issued}`);
  });

  it.each([
    ["the profile answers 500", "kept", { profileStatus: 500 }, 3600],
    ["the refresh answers 503", "kept", { refreshStatus: 503 }, 30],
    ["the profile answers 401", "erased", { profileStatus: 401 }, 3600],
    ["the refresh answers 401", "erased", { refreshStatus: 401 }, 30],
  ])(
    "when %s it signs out and the stored tokens are %s",
    async (_case, fate, behaviour, expiresIn) => {
      await storeSignedInState(expiresIn);
      Object.assign(instance.behaviour, behaviour);
      expect(await session.restoreSession(store, instance.server.baseUrl)).toBe(false);
      expect(store.getState()).toMatchObject({ accessToken: null, refreshToken: null, user: null });
      expect((await credentials.loadTokens()) === null ? "erased" : "kept").toBe(fate);
    },
  );

  it("fetches and stores a missing client id before restoring", async () => {
    await storeSignedInState(3600, "");
    expect(await session.restoreSession(store, instance.server.baseUrl)).toBe(true);
    expect(logs).toContain("[restoreSession] clientId missing, re-fetching from server");
    expect(await credentials.loadClientId()).toBe(CLIENT_ID);
  });

  it("gives up when the missing client id cannot be fetched", async () => {
    await storeSignedInState(3600, "");
    instance.behaviour.configStatus = 500;
    expect(await session.restoreSession(store, instance.server.baseUrl)).toBe(false);
    expect(logs.some((l) => l.startsWith("[restoreSession] failed to fetch OAuth config"))).toBe(
      true,
    );
    expect(store.getState().accessToken).toBeNull();
  });
});

describe("start-up", () => {
  it("shows the sign-in screen's values when nothing is stored", async () => {
    expect(await session.startUp(store)).toEqual({
      storedUrl: "",
      history: [],
      activeUrl: "",
      unreachable: false,
    });
    expect(logs).toContain("[init] stored url:  history: ");
  });

  it("restores the stored session and reports its URL as active", async () => {
    await storeSignedInState(3600);
    await credentials.rememberServer(instance.server.baseUrl);
    expect(await session.startUp(store)).toEqual({
      storedUrl: instance.server.baseUrl,
      history: [instance.server.baseUrl],
      activeUrl: instance.server.baseUrl,
      unreachable: false,
    });
    expect(logs).toContain("[init] session restored: true");
  });

  it("gives up on storage slower than 5000 ms", async () => {
    vi.useFakeTimers();
    const slow = createSession({
      credentials: { ...credentials, loadInstanceUrl: () => new Promise<string>(() => {}) },
      listener,
      openInBrowser: async () => {},
    });
    const result = slow.startUp(store);
    await vi.advanceTimersByTimeAsync(5000);
    expect(await result).toEqual({ storedUrl: "", history: [], activeUrl: "", unreachable: false });
    expect(logs).toContain("[init] storage error: timeout");
  });

  it("gives up on a restore slower than 10000 ms and keeps the stored URL in the field", async () => {
    await storeSignedInState(3600);
    vi.useFakeTimers();
    const slow = createSession({
      credentials: { ...credentials, loadTokens: () => new Promise(() => {}) },
      listener,
      openInBrowser: async () => {},
    });
    const result = slow.startUp(store);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await result).toMatchObject({
      storedUrl: instance.server.baseUrl,
      activeUrl: "",
      unreachable: true,
    });
    expect(logs).toContain("[init] session restore failed: timeout");
  });

  // Regression: the stored token was set before the profile, so a hanging profile request left a
  // signed-in window with no user after the start-up limit.
  it("after a hanging profile request leaves nobody half signed in, keeps the tokens and retries", async () => {
    await storeSignedInState(3600);
    instance.behaviour.profileDelayMs = 11_000;
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const seen: (string | null)[] = [];
    store.subscribe((state) => seen.push(state.accessToken));
    const result = session.startUp(store);
    await vi.waitFor(() =>
      expect(instance.server.requests.some((r) => r.url.endsWith("/me"))).toBe(true),
    );
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await result).toMatchObject({ activeUrl: "", unreachable: true });
    expect(store.getState().accessToken).toBeNull();
    // The late answer of the abandoned restore changes nothing either.
    await vi.advanceTimersByTimeAsync(1_500);
    await new Promise((resolve) => setImmediate(resolve));
    expect(seen).toEqual([]);
    expect((await credentials.loadTokens())?.accessToken).toBe("stored-access");

    instance.behaviour.profileDelayMs = 0;
    vi.useRealTimers();
    expect(await session.retryRestore(store, instance.server.baseUrl)).toBe("restored");
    expect(store.getState()).toMatchObject({ accessToken: "stored-access", user: PROFILE });
  });

  it("reports a server that is down as unreachable, keeps the tokens, and restores once it is back", async () => {
    await storeSignedInState(3600);
    const down = "http://127.0.0.1:1";
    await credentials.store.write(INSTANCE_URL_KEY, down);
    expect(await session.startUp(store)).toMatchObject({ storedUrl: down, unreachable: true });
    expect(store.getState().accessToken).toBeNull();
    expect((await credentials.loadTokens())?.accessToken).toBe("stored-access");
    expect(await session.retryRestore(store, down)).toBe("unreachable");
    // The same stored session against a server that answers.
    expect(await session.retryRestore(store, instance.server.baseUrl)).toBe("restored");
  });

  it.each([
    ["a gateway answers 503 on the profile", { profileStatus: 503 }, "unreachable"],
    ["the profile answers 500", { profileStatus: 500 }, "signed-out"],
    ["the profile answers 401", { profileStatus: 401 }, "signed-out"],
  ])("when %s the restore is %s", async (_case, behaviour, outcome) => {
    await storeSignedInState(3600);
    Object.assign(instance.behaviour, behaviour);
    expect(await session.attemptRestore(store, instance.server.baseUrl)).toBe(outcome);
  });
});

describe("interactive sign-in", () => {
  // Only the polling timer is faked; the HTTP exchanges run on real time.
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
  });

  async function tick() {
    await vi.advanceTimersByTimeAsync(500);
  }

  function stateOf(url: string) {
    return new URL(url).searchParams.get("state");
  }

  it("opens the authorization page for the listener's port and completes on the redirect", async () => {
    const typed = `${instance.server.baseUrl}/`;
    await session.signInInteractively(store, typed);
    expect(opened).toHaveLength(1);
    const url = new URL(opened[0]);
    expect(url.origin + url.pathname).toBe(`${instance.server.baseUrl}/oauth/authorize`);
    expect(url.searchParams.get("redirect_uri")).toBe(
      `http://127.0.0.1:${listener.ports[0]}/callback`,
    );
    expect(url.searchParams.get("client_id")).toBe(CLIENT_ID);

    await tick();
    expect(listener.polls).toBe(1);
    listener.redirect(`?code=${GOOD_CODE}&state=${stateOf(opened[0])}`);
    await tick();
    await vi.waitFor(() => expect(store.getState().user).toEqual(PROFILE));
    await vi.waitFor(async () => expect(await credentials.loadServerHistory()).toEqual([typed]));

    expect(store.getState()).toMatchObject({
      accessToken: "access-" + instance.issued,
      instanceUrl: typed,
    });
    // The typed URL is stored, not the normalised one.
    expect(await credentials.loadInstanceUrl()).toBe(typed);
    expect(await credentials.loadClientId()).toBe(CLIENT_ID);
    expect(JSON.parse(vault.stored("norvex_tokens") ?? "{}").accessToken).toBe(
      "access-" + instance.issued,
    );
    expect(vi.getTimerCount()).toBe(0);
  });

  it("signs out, logs and ends the attempt when the redirect carries the wrong state", async () => {
    const failures: string[] = [];
    await session.signInInteractively(store, instance.server.baseUrl, {
      onFailed: (m) => failures.push(m),
    });
    listener.redirect(`?code=${GOOD_CODE}&state=forged`);
    await tick();
    await vi.waitFor(() => expect(logs).toContain("OAuth callback failed: OAuth state mismatch"));
    expect(store.getState().accessToken).toBeNull();
    expect(await credentials.loadTokens()).toBeNull();
    await vi.waitFor(() => expect(failures).toEqual([new SignInError("mismatch").message]));
  });

  // Regression: "Refuser" in the browser left the app waiting for ever.
  it("ends the attempt with a clear message when the user refused in the browser", async () => {
    const failures: string[] = [];
    await session.signInInteractively(store, instance.server.baseUrl, {
      onFailed: (m) => failures.push(m),
    });
    listener.redirect(`?error=access_denied&state=${stateOf(opened[0])}`);
    await tick();
    await vi.waitFor(() => expect(failures).toHaveLength(1));
    expect(failures[0]).toMatch(/refusée dans le navigateur/);
    expect(instance.exchanges()).toEqual([]);
    expect(store.getState().accessToken).toBeNull();
    expect(vi.getTimerCount()).toBe(0);
    expect(listener.open()).toEqual([]);
  });

  it("tells the user the server refused when the code exchange fails", async () => {
    const failures: string[] = [];
    await session.signInInteractively(store, instance.server.baseUrl, {
      onFailed: (m) => failures.push(m),
    });
    listener.redirect(`?code=bad-code&state=${stateOf(opened[0])}`);
    await tick();
    await vi.waitFor(() => expect(failures).toEqual([new SignInError("refused").message]));
  });

  // Regression: the frame showed before the tokens were stored; a quit right then lost them.
  it("stores the tokens, the instance URL and the client id before the session counts", async () => {
    const atSwitch: (string | null)[] = [];
    store.subscribe((state, previous) => {
      if (state.accessToken && !previous.accessToken) {
        atSwitch.push(
          vault.stored("norvex_tokens"),
          vault.stored(INSTANCE_URL_KEY),
          vault.stored(CLIENT_ID_KEY),
        );
      }
    });
    await session.signInInteractively(store, instance.server.baseUrl);
    listener.redirect(`?code=${GOOD_CODE}&state=${stateOf(opened[0])}`);
    await tick();
    await vi.waitFor(() => expect(store.getState().user).toEqual(PROFILE));
    expect(atSwitch).toHaveLength(3);
    expect(JSON.parse(atSwitch[0] ?? "{}").accessToken).toBe(`access-${instance.issued}`);
    expect(atSwitch.slice(1)).toEqual([instance.server.baseUrl, CLIENT_ID]);
  });

  it("never logs a token, code or verifier", async () => {
    await session.signInInteractively(store, instance.server.baseUrl);
    listener.redirect(`?code=${GOOD_CODE}&state=${stateOf(opened[0])}`);
    await tick();
    await vi.waitFor(() => expect(store.getState().user).toEqual(PROFILE));
    const secrets = [GOOD_CODE, `access-${instance.issued}`, `refresh-${instance.issued}`];
    for (const line of logs) for (const secret of secrets) expect(line).not.toContain(secret);
  });

  it("signs out when the profile fails after the exchange", async () => {
    instance.behaviour.profileStatus = 500;
    await session.signInInteractively(store, instance.server.baseUrl);
    listener.redirect(`?code=${GOOD_CODE}&state=${stateOf(opened[0])}`);
    await tick();
    await vi.waitFor(() =>
      expect(logs.some((l) => l.startsWith("OAuth callback failed:"))).toBe(true),
    );
    expect(store.getState().accessToken).toBeNull();
  });

  it.each([
    ["not a workspace (404)", { configStatus: 404 }, "not-a-workspace"],
    ["not a workspace (an HTML page)", { configBody: "<html>hello</html>" }, "not-a-workspace"],
    ["the instance's own error (500)", { configStatus: 500 }, "config-unavailable"],
  ] as const)(
    "tells apart a configuration failure: %s, before starting a listener",
    async (_case, behaviour, failure) => {
      Object.assign(instance.behaviour, behaviour);
      const attempt = session.signInInteractively(store, instance.server.baseUrl);
      await expect(attempt).rejects.toThrow(new SignInError(failure).message);
      await expect(attempt).rejects.toMatchObject({ failure });
      expect(listener.ports).toEqual([]);
      expect(opened).toEqual([]);
    },
  );

  it("keeps the catalogue's text for the instance's own error", () => {
    expect(new SignInError("config-unavailable").message).toBe(
      "Impossible de récupérer la configuration OAuth",
    );
  });

  it("says the server is unreachable when nothing answers", async () => {
    const attempt = session.signInInteractively(store, "http://127.0.0.1:1");
    await expect(attempt).rejects.toMatchObject({ failure: "unreachable" });
    await expect(attempt).rejects.toThrow(/injoignable/);
  });

  // Regression: "Annuler" during the configuration load still opened the browser and polled.
  it("a cancel while the configuration loads stops everything", async () => {
    instance.behaviour.configDelayMs = 200;
    const attempt = session.signInInteractively(store, instance.server.baseUrl);
    session.cancelSignIn();
    await expect(attempt).rejects.toMatchObject({ failure: "cancelled" });
    expect(opened).toEqual([]);
    expect(listener.ports).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("a cancel while the listener starts closes that listener and opens nothing", async () => {
    let openGate: () => void = () => {};
    listener.startGate = new Promise((resolve) => (openGate = resolve));
    const attempt = session.signInInteractively(store, instance.server.baseUrl);
    await vi.waitFor(() => expect(listener.ports).toHaveLength(1));
    session.cancelSignIn();
    openGate();
    await expect(attempt).rejects.toMatchObject({ failure: "cancelled" });
    expect(listener.stopped).toEqual(listener.ports);
    expect(opened).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("fails with the listener's own error text", async () => {
    listener.failStart = "Address already in use";
    await expect(session.signInInteractively(store, instance.server.baseUrl)).rejects.toThrow(
      "Address already in use",
    );
    expect(opened).toEqual([]);
  });

  it("keeps polling after a failed poll", async () => {
    await session.signInInteractively(store, instance.server.baseUrl);
    listener.failPoll = "bridge hiccup";
    await tick();
    expect(logs).toContain("[oauth-poll] error: bridge hiccup");
    listener.failPoll = null;
    listener.redirect(`?code=${GOOD_CODE}&state=${stateOf(opened[0])}`);
    await tick();
    await vi.waitFor(() => expect(store.getState().user).toEqual(PROFILE));
  });

  it("stops polling on cancel; signing in again opens a new listener and only it is polled", async () => {
    await session.signInInteractively(store, instance.server.baseUrl);
    await tick();
    session.cancelSignIn();
    const pollsAtCancel = listener.polls;
    await tick();
    await tick();
    expect(listener.polls).toBe(pollsAtCancel);
    expect(vi.getTimerCount()).toBe(0);

    await session.signInInteractively(store, instance.server.baseUrl);
    expect(listener.ports).toHaveLength(2);
    expect(listener.stopped).toEqual([listener.ports[0]]);
    listener.redirect(`?code=${GOOD_CODE}&state=${stateOf(opened[1])}`);
    await tick();
    await vi.waitFor(() => expect(store.getState().user).toEqual(PROFILE));
    expect(vi.getTimerCount()).toBe(0);
    expect(new Set(listener.polledPorts.slice(pollsAtCancel))).toEqual(
      new Set([listener.ports[1]]),
    );
    expect(listener.open()).toEqual([]);
  });

  // Regression: a late redirect to an abandoned listener was taken by the next attempt.
  it("each attempt reads only its own listener", async () => {
    await session.signInInteractively(store, instance.server.baseUrl);
    const firstPort = listener.ports[0];
    await session.signInInteractively(store, instance.server.baseUrl);
    listener.redirect(`?code=${GOOD_CODE}&state=${stateOf(opened[0])}`, firstPort);
    await tick();
    expect(logs.filter((l) => l.startsWith("OAuth callback failed"))).toEqual([]);
    listener.redirect(`?code=${GOOD_CODE}&state=${stateOf(opened[1])}`);
    await tick();
    await vi.waitFor(() => expect(store.getState().user).toEqual(PROFILE));
    expect(listener.polledPorts.every((p) => p === firstPort || p === listener.ports[1])).toBe(
      true,
    );
    expect(listener.polledPorts.at(-1)).toBe(listener.ports[1]);
  });

  it("a second sign-in cancels the first attempt's polling", async () => {
    await session.signInInteractively(store, instance.server.baseUrl);
    await session.signInInteractively(store, instance.server.baseUrl);
    expect(vi.getTimerCount()).toBe(1);
  });

  it("stops waiting when the browser cannot be opened", async () => {
    const failing = createSession({
      credentials,
      listener,
      openInBrowser: async () => {
        throw new Error("no handler for https");
      },
    });
    await expect(failing.signInInteractively(store, instance.server.baseUrl)).rejects.toThrow(
      "no handler for https",
    );
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("silent refresh", () => {
  async function signedIn(expiresInSeconds: number) {
    await storeSignedInState(expiresInSeconds);
    store.getState().setTokens("stored-access", "stored-refresh");
  }

  it("refreshIfExpired refreshes a token within 300 s of expiry", async () => {
    await signedIn(200);
    expect(await session.refreshIfExpired(store)).toBe(true);
    expect(store.getState().accessToken).toBe(`access-${instance.issued}`);
  });

  it.each([
    ["the token is valid for longer than 300 s", 3600, true],
    ["nobody is signed in", 200, false],
  ])("refreshIfExpired does nothing when %s", async (_case, expiresIn, signedInNow) => {
    await storeSignedInState(expiresIn);
    if (signedInNow) store.getState().setTokens("stored-access", "stored-refresh");
    expect(await session.refreshIfExpired(store)).toBe(false);
    expect(instance.exchanges()).toEqual([]);
  });

  it("silentReauth answers false without a stored client id", async () => {
    store.getState().setTokens("a", "r");
    expect(await session.silentReauth(store, instance.server.baseUrl)).toBe(false);
    expect(instance.exchanges()).toEqual([]);
  });

  it.each([
    [401, null],
    [503, "stored-access"],
  ])(
    "silentReauth answers false on a refresh answered %s (access token after: %s)",
    async (status, after) => {
      await signedIn(3600);
      instance.behaviour.refreshStatus = status;
      expect(await session.silentReauth(store, instance.server.baseUrl)).toBe(false);
      expect(store.getState().accessToken).toBe(after);
    },
  );

  // Regression: two refreshes with one refresh token; a rotating server refuses the second.
  it("shares one refresh between concurrent callers", async () => {
    await signedIn(3600);
    const answers = await Promise.all([
      session.silentReauth(store, instance.server.baseUrl),
      session.silentReauth(store, instance.server.baseUrl),
    ]);
    expect(answers).toEqual([true, true]);
    expect(instance.exchanges()).toEqual(["POST /oauth/token refresh_token"]);
  });
});

describe("sign-out", () => {
  it("clears the store and the stored tokens but keeps the instance URL", async () => {
    await storeSignedInState(3600);
    await session.restoreSession(store, instance.server.baseUrl);
    await session.signOut(store);
    expect(store.getState()).toMatchObject({
      accessToken: null,
      user: null,
      instanceUrl: instance.server.baseUrl,
    });
    expect(await credentials.loadTokens()).toBeNull();
    expect(await credentials.loadInstanceUrl()).toBe(instance.server.baseUrl);
  });
});

describe("restore retry back-off", () => {
  it("grows by half each time up to 30 s, with half of it jittered", () => {
    expect([0, 1, 2, 20].map((n) => restoreRetryDelay(n, () => 1))).toEqual([
      1000, 1500, 2250, 30_000,
    ]);
    expect([0, 1, 20].map((n) => restoreRetryDelay(n, () => 0))).toEqual([500, 750, 15_000]);
  });
});

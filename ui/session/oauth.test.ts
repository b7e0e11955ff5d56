// @vitest-environment node
// Real HTTP over loopback: the token endpoint and the profile are served by a Node HTTP server.

import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { ApiError } from "../api";
import { sendJson, startLoopbackServer, type LoopbackServer } from "../api/testing/loopbackServer";
import { createAuthStore, type AuthStore } from "../state/authStore";
import {
  OAuthTokenError,
  createTokenClient,
  isTokenExpired,
  refreshSession,
  startAuthorization,
  type OAuthSettings,
  type TokenResponse,
} from "./oauth";
import { base64Url, codeChallengeFor, createCodeVerifier, createState } from "./pkce";
import { PROFILE } from "./testing/testInstance";

let server: LoopbackServer;
beforeAll(async () => {
  server = await startLoopbackServer();
});
afterAll(() => server.close());
afterEach(() => {
  server.requests.length = 0;
});

function tokens(access: string, refresh: string | undefined = `r-${access}`): TokenResponse {
  return {
    access_token: access,
    refresh_token: refresh as string,
    created_at: 1_700_000_000,
    expires_in: 7200,
  };
}

/** Answers the token endpoint with `tokenStatus`/`tokenBody` and the profile with `profileStatus`. */
function serve({
  tokenStatus = 200,
  tokenBody = tokens("new-access") as object,
  profileStatus = 200,
} = {}) {
  server.handle((request, response) => {
    if (request.url === "/oauth/token") sendJson(response, tokenStatus, tokenBody);
    else if (request.url === "/norvex/api/v1/me") sendJson(response, profileStatus, PROFILE);
    else sendJson(response, 404, {});
  });
}

function settings(overrides: Partial<OAuthSettings> = {}): OAuthSettings {
  return {
    baseUrl: server.baseUrl,
    clientId: "client-42",
    redirectUri: "http://127.0.0.1:45123/callback",
    scopes: "read write",
    ...overrides,
  };
}

describe("PKCE texts", () => {
  it("derives the S256 challenge of the published example verifier", async () => {
    expect(await codeChallengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")).toBe(
      "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
    );
  });

  it("makes a 43-character verifier and a 22-character state in the URL-safe alphabet, fresh each time", () => {
    const verifier = createCodeVerifier();
    const state = createState();
    expect(verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(state).toMatch(/^[A-Za-z0-9_-]{22}$/);
    expect(createCodeVerifier()).not.toBe(verifier);
    expect(createState()).not.toBe(state);
  });

  it("writes base64url without padding and with - and _", () => {
    expect(base64Url(new Uint8Array([0xfb, 0xff, 0xbf]))).toBe("-_-_");
    expect(base64Url(new Uint8Array([0x61]))).toBe("YQ");
  });
});

describe("authorization URL", () => {
  it("carries the parameters in their fixed order, form-encoded, with the scopes as read+write", () => {
    const url = createTokenClient(
      settings({ baseUrl: "https://team.example.com" }),
    ).buildAuthorizationUrl("CHALLENGE", "STATE");
    expect(url).toBe(
      "https://team.example.com/oauth/authorize?client_id=client-42" +
        "&redirect_uri=http%3A%2F%2F127.0.0.1%3A45123%2Fcallback&response_type=code" +
        "&scope=read+write&code_challenge=CHALLENGE&code_challenge_method=S256&state=STATE",
    );
  });

  it("is built by startAuthorization from a fresh challenge and state", async () => {
    const request = await startAuthorization({
      oauthConfig: settings(),
      authStore: createAuthStore(),
    });
    const params = new URL(request.url).searchParams;
    expect(params.get("state")).toBe(request.state);
    expect(params.get("code_challenge")).toMatch(/^[A-Za-z0-9_-]{43}$/);
  });
});

describe("handling the callback", () => {
  let store: AuthStore;
  let persisted: TokenResponse[];

  async function attempt() {
    store = createAuthStore();
    persisted = [];
    return startAuthorization({
      oauthConfig: settings(),
      authStore: store,
      persistTokens: async (t) => {
        persisted.push(t);
      },
    });
  }

  it.each([
    [
      "a wrong state with a code",
      (state: string) => `?code=abc&state=${state}x`,
      "OAuth state mismatch",
    ],
    ["no state at all", () => "?code=abc", "OAuth state mismatch"],
    [
      "a wrong state and an error instead of a code",
      (s: string) => `?error=access_denied&state=${s}x`,
      "OAuth state mismatch",
    ],
    [
      "the right state and an error instead of a code",
      (s: string) => `?error=access_denied&state=${s}`,
      "No authorization code in callback",
    ],
    [
      "the right state and an empty code",
      (s: string) => `?code=&state=${s}`,
      "No authorization code in callback",
    ],
  ])("refuses %s without asking the server", async (_case, query, message) => {
    serve();
    const request = await attempt();
    await expect(
      request.handleCallback(`http://127.0.0.1:45123/callback${query(request.state)}`),
    ).rejects.toThrow(message);
    expect(server.requests).toHaveLength(0);
    expect(store.getState().accessToken).toBeNull();
  });

  it("exchanges the code with a JSON body, stores and persists the tokens, then loads the user", async () => {
    serve();
    const request = await attempt();
    const answer = await request.handleCallback(
      `http://127.0.0.1:45123/callback?code=the%2Fcode&state=${request.state}`,
    );

    const [exchange, profile] = server.requests;
    expect(exchange.method).toBe("POST");
    expect(exchange.headers["content-type"]).toBe("application/json");
    expect(exchange.headers.authorization).toBeUndefined();
    const body = JSON.parse(exchange.body) as Record<string, string>;
    expect(Object.keys(body)).toEqual([
      "grant_type",
      "code",
      "client_id",
      "redirect_uri",
      "code_verifier",
    ]);
    expect(body).toMatchObject({
      grant_type: "authorization_code",
      code: "the/code",
      client_id: "client-42",
      redirect_uri: "http://127.0.0.1:45123/callback",
    });
    // The verifier sent is the one the URL's challenge was made from.
    expect(await codeChallengeFor(body.code_verifier)).toBe(
      new URL(request.url).searchParams.get("code_challenge"),
    );

    expect(profile.headers.authorization).toBe("Bearer new-access");
    expect(answer).toEqual(tokens("new-access"));
    expect(persisted).toEqual([tokens("new-access")]);
    expect(store.getState()).toMatchObject({
      accessToken: "new-access",
      refreshToken: "r-new-access",
      user: PROFILE,
    });
  });

  it("reports a refused exchange as OAuthTokenError with the status and sets no tokens", async () => {
    serve({ tokenStatus: 400, tokenBody: { error: "invalid_grant" } });
    const request = await attempt();
    const failure = await request
      .handleCallback(`http://127.0.0.1:45123/callback?code=abc&state=${request.state}`)
      .catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(OAuthTokenError);
    expect(failure).toMatchObject({
      name: "OAuthTokenError",
      status: 400,
      message: "OAuth token exchange failed: 400",
    });
    expect(store.getState().accessToken).toBeNull();
  });

  it("passes a failed profile on and leaves the new tokens set for the caller to sign out", async () => {
    serve({ profileStatus: 500 });
    const request = await attempt();
    await expect(
      request.handleCallback(`http://127.0.0.1:45123/callback?code=abc&state=${request.state}`),
    ).rejects.toBeInstanceOf(ApiError);
    expect(store.getState().accessToken).toBe("new-access");
    expect(store.getState().user).toBeNull();
  });
});

describe("refreshSession", () => {
  function signedInStore(refresh: string | null = "old-refresh") {
    const store = createAuthStore();
    store.getState().setTokens("old-access", refresh);
    store.getState().setUser(PROFILE);
    return store;
  }

  it("sends the refresh grant and replaces and persists the tokens", async () => {
    serve({ tokenBody: tokens("fresh") });
    const store = signedInStore();
    const persisted: TokenResponse[] = [];
    const answer = await refreshSession({
      oauthConfig: settings(),
      authStore: store,
      persistTokens: (t) => void persisted.push(t),
    });
    expect(answer).toEqual(tokens("fresh"));
    expect(persisted).toEqual([tokens("fresh")]);
    expect(store.getState()).toMatchObject({ accessToken: "fresh", refreshToken: "r-fresh" });
    expect(server.requests[0].body).toBe(
      '{"grant_type":"refresh_token","refresh_token":"old-refresh","client_id":"client-42"}',
    );
  });

  it.each([null, ""])(
    "answers null without a request when the refresh token is %j",
    async (refresh) => {
      serve();
      expect(
        await refreshSession({ oauthConfig: settings(), authStore: signedInStore(refresh) }),
      ).toBeNull();
      expect(server.requests).toHaveLength(0);
    },
  );

  it("signs out and answers null when the server refuses the refresh token (401)", async () => {
    serve({ tokenStatus: 401 });
    const store = signedInStore();
    expect(await refreshSession({ oauthConfig: settings(), authStore: store })).toBeNull();
    expect(store.getState()).toMatchObject({ user: null, accessToken: null, refreshToken: null });
  });

  it("throws on 503 and keeps the tokens in place", async () => {
    serve({ tokenStatus: 503 });
    const store = signedInStore();
    await expect(
      refreshSession({ oauthConfig: settings(), authStore: store }),
    ).rejects.toMatchObject({
      name: "OAuthTokenError",
      status: 503,
      message: "Token refresh failed: 503",
    });
    expect(store.getState()).toMatchObject({
      accessToken: "old-access",
      refreshToken: "old-refresh",
    });
  });

  it("passes a network failure on unchanged, not as OAuthTokenError", async () => {
    const closed = await startLoopbackServer();
    const deadUrl = closed.baseUrl;
    await closed.close();
    const store = signedInStore();
    const failure = await refreshSession({
      oauthConfig: settings({ baseUrl: deadUrl }),
      authStore: store,
    }).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(Error);
    expect(failure).not.toBeInstanceOf(OAuthTokenError);
    expect(store.getState().accessToken).toBe("old-access");
  });

  // Regression: a server that does not rotate refresh tokens omits it; it was lost on refresh.
  it("keeps the refresh token in hand when the answer carries none", async () => {
    serve({ tokenBody: { access_token: "fresh", created_at: 1_700_000_000, expires_in: 7200 } });
    const store = signedInStore();
    const persisted: TokenResponse[] = [];
    await refreshSession({
      oauthConfig: settings(),
      authStore: store,
      persistTokens: (t) => void persisted.push(t),
    });
    expect(store.getState().refreshToken).toBe("old-refresh");
    expect(persisted[0].refresh_token).toBe("old-refresh");
  });
});

describe("isTokenExpired", () => {
  const now = 1_700_000_000_000;
  const nowSeconds = now / 1000;

  it.each([
    ["299 s ahead", nowSeconds + 299, true],
    ["exactly 300 s ahead", nowSeconds + 300, true],
    ["301 s ahead", nowSeconds + 301, false],
    ["an hour ahead, as text", String(nowSeconds + 3600), false],
    ["already past", nowSeconds - 1, true],
    ['the text "abc"', "abc", true],
    ["an empty text", "", true],
    ["missing", undefined, true],
    ["null", null, true],
    ["infinite", Infinity, true],
  ])("with expiresAt %s: %s", (_case, expiresAt, expired) => {
    expect(isTokenExpired(expiresAt, now)).toBe(expired);
  });

  it("uses the caller's margin when given", () => {
    expect(isTokenExpired(nowSeconds + 30, now, 60)).toBe(true);
    expect(isTokenExpired(nowSeconds + 90, now, 60)).toBe(false);
  });
});

// The OAuth 2.0 client: authorization code with PKCE (S256) for sign-in, the refresh-token grant
// afterwards. The instance is a public client's authorization server: no client secret is sent.

import { ApiClient, resourcesFor, timedFetch } from "../api";
import type { AuthStore } from "../state/authStore";
import { codeChallengeFor, createCodeVerifier, createState } from "./pkce";

export const TOKEN_REQUEST_TIMEOUT_MS = 30_000;
export const SCOPES = "read write";
/** Carried by settings that only refresh; never sent. */
export const REFRESH_ONLY_REDIRECT_URI = "http://127.0.0.1:0/callback";
export const DEFAULT_EXPIRY_MARGIN_SECONDS = 300;

export interface OAuthSettings {
  /** With scheme, without trailing slash. */
  baseUrl: string;
  clientId: string;
  redirectUri: string;
  scopes: string;
}

/** The token endpoint's answer; only these members are used. */
export interface TokenResponse {
  access_token: string;
  refresh_token: string;
  /** Seconds since the epoch, as the server saw it. */
  created_at: number;
  expires_in: number;
  [member: string]: unknown;
}

/** The stored form: `expiresAt` is the server's `created_at` plus `expires_in`. */
export interface TokenSet {
  accessToken: string;
  refreshToken: string;
  expiresAt: number;
}

export class OAuthTokenError extends Error {
  override readonly name = "OAuthTokenError";
  readonly status: number;

  constructor(status: number, message: string) {
    super(message);
    this.status = status;
  }
}

/**
 * The user refused in the browser: the redirect carries an OAuth `error` (e.g. "access_denied")
 * and no code. The message stays the one of any callback without a code.
 */
export class AuthorizationDeniedError extends Error {
  override readonly name = "AuthorizationDeniedError";
  readonly error: string;

  constructor(error: string) {
    super("No authorization code in callback");
    this.error = error;
  }
}

export function createTokenClient(settings: OAuthSettings) {
  const tokenUrl = `${settings.baseUrl}/oauth/token`;

  async function requestTokens(body: object, failure: string): Promise<TokenResponse> {
    const response = await timedFetch(
      tokenUrl,
      {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify(body),
      },
      TOKEN_REQUEST_TIMEOUT_MS,
    );
    if (!response.ok) {
      response.body?.cancel().catch(() => undefined);
      throw new OAuthTokenError(response.status, `${failure}: ${response.status}`);
    }
    return (await response.json()) as TokenResponse;
  }

  return {
    buildAuthorizationUrl(codeChallenge: string, state: string): string {
      // Form encoding, in this fixed order; the scopes' blank becomes "+".
      const query = new URLSearchParams([
        ["client_id", settings.clientId],
        ["redirect_uri", settings.redirectUri],
        ["response_type", "code"],
        ["scope", settings.scopes],
        ["code_challenge", codeChallenge],
        ["code_challenge_method", "S256"],
        ["state", state],
      ]);
      return `${settings.baseUrl}/oauth/authorize?${query.toString()}`;
    },

    exchangeCode(code: string, codeVerifier: string): Promise<TokenResponse> {
      return requestTokens(
        {
          grant_type: "authorization_code",
          code,
          client_id: settings.clientId,
          redirect_uri: settings.redirectUri,
          code_verifier: codeVerifier,
        },
        "OAuth token exchange failed",
      );
    },

    refreshToken(refreshToken: string): Promise<TokenResponse> {
      return requestTokens(
        { grant_type: "refresh_token", refresh_token: refreshToken, client_id: settings.clientId },
        "Token refresh failed",
      );
    },
  };
}

export interface SignInArguments {
  oauthConfig: OAuthSettings;
  authStore: AuthStore;
  /** Normally the credential store's token writer. */
  persistTokens?: (tokens: TokenResponse) => Promise<void> | void;
}

export interface AuthorizationRequest {
  /** The authorization page to open in the browser. */
  url: string;
  state: string;
  /** Completes sign-in from the URL the loopback listener recorded. */
  handleCallback(callbackUrl: string): Promise<TokenResponse>;
}

export async function startAuthorization({
  oauthConfig,
  authStore,
  persistTokens,
}: SignInArguments): Promise<AuthorizationRequest> {
  const verifier = createCodeVerifier();
  const challenge = await codeChallengeFor(verifier);
  const state = createState();
  const tokenClient = createTokenClient(oauthConfig);

  async function handleCallback(callbackUrl: string): Promise<TokenResponse> {
    const params = new URL(callbackUrl).searchParams;
    // The state is checked first: a forged redirect must not even reach the code check.
    if (params.get("state") !== state) throw new Error("OAuth state mismatch");
    const code = params.get("code");
    if (!code) {
      const refusal = params.get("error");
      throw refusal !== null
        ? new AuthorizationDeniedError(refusal)
        : new Error("No authorization code in callback");
    }

    const tokens = await tokenClient.exchangeCode(code, verifier);
    // Stored before they count: the session exists once a restart would find it.
    if (persistTokens) await persistTokens(tokens);
    authStore.getState().setTokens(tokens.access_token, tokens.refresh_token);

    const client = new ApiClient({
      baseUrl: oauthConfig.baseUrl,
      getToken: async () => tokens.access_token,
    });
    authStore.getState().setUser(await resourcesFor(client).me.profile());
    return tokens;
  }

  return { url: tokenClient.buildAuthorizationUrl(challenge, state), state, handleCallback };
}

/**
 * Trades the store's refresh token for new tokens. Null when there is none or the server refused
 * it (4xx, after which the user is signed out); server and network failures are thrown and leave
 * the store as it was.
 */
export async function refreshSession({
  oauthConfig,
  authStore,
  persistTokens,
}: SignInArguments): Promise<TokenResponse | null> {
  const current = authStore.getState().refreshToken;
  if (!current) return null;
  let tokens: TokenResponse;
  try {
    tokens = await createTokenClient(oauthConfig).refreshToken(current);
  } catch (error) {
    if (error instanceof OAuthTokenError && error.status >= 400 && error.status <= 499) {
      authStore.getState().logout();
      return null;
    }
    throw error;
  }
  // A server may keep the refresh token instead of rotating it and then leaves it out of the
  // answer; the one in hand stays valid and must not be lost.
  if (!tokens.refresh_token) tokens = { ...tokens, refresh_token: current };
  if (persistTokens) await persistTokens(tokens);
  authStore.getState().setTokens(tokens.access_token, tokens.refresh_token);
  return tokens;
}

/**
 * True from `marginSeconds` before `expiresAt` (seconds since the epoch) on. A missing, empty or
 * non-numeric value counts as expired.
 */
export function isTokenExpired(
  expiresAt: unknown,
  nowMs: number = Date.now(),
  marginSeconds: number = DEFAULT_EXPIRY_MARGIN_SECONDS,
): boolean {
  if (expiresAt === undefined || expiresAt === null || expiresAt === "") return true;
  const seconds = Number(expiresAt);
  if (!Number.isFinite(seconds)) return true;
  return nowMs / 1000 >= seconds - marginSeconds;
}

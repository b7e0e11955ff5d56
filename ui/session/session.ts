// The session's life: restore at start-up (retried while the server is away), interactive sign-in
// through the system browser and the loopback listener, silent refresh, sign-out.

import { ApiClient, ApiError, resourcesFor } from "../api";
import type { AuthStore } from "../state/authStore";
import { CLIENT_ID_KEY, INSTANCE_URL_KEY } from "./credentialStore";
import type { Credentials } from "./credentials";
import { instanceBaseUrl } from "./instanceUrl";
import { fetchOAuthConfig } from "./oauthConfig";
import {
  OAuthTokenError,
  REFRESH_ONLY_REDIRECT_URI,
  SCOPES,
  AuthorizationDeniedError,
  createTokenClient,
  isTokenExpired,
  refreshSession,
  startAuthorization,
  type OAuthSettings,
  type TokenResponse,
} from "./oauth";
import { errorText } from "./errorText";
import { SignInError, isServerAway, signInFailureOf } from "./signInErrors";

export const POLL_INTERVAL_MS = 500;
export const STORAGE_TIME_LIMIT_MS = 5000;
export const RESTORE_TIME_LIMIT_MS = 10_000;
/** At start-up a token this close to expiry is refreshed before use. */
export const RESTORE_EXPIRY_MARGIN_SECONDS = 60;
/** Restore retries while the server is away: like the cable's reconnection back-off. */
export const RESTORE_RETRY_MAX_MS = 30_000;

export interface SignInListener {
  /** Opens a loopback listener for one attempt; answers its port. */
  start(): Promise<number>;
  /** Takes the callback URL recorded by the listener on `port`, if any. */
  poll(port: number): Promise<string | null>;
  /** Closes the listener on `port` (the attempt ended). */
  stop(port: number): Promise<void>;
}

export interface SessionServices {
  credentials: Credentials;
  listener: SignInListener;
  openInBrowser(url: string): Promise<void>;
  pollIntervalMs?: number;
}

/**
 * How a restore ended: "restored" (signed in), "signed-out" (nothing stored, or the server refused
 * the stored tokens), "unreachable" (the server is away or too slow: the tokens are kept and the
 * restore can be tried again).
 */
export type RestoreOutcome = "restored" | "signed-out" | "unreachable";

export interface StartUpResult {
  /** The stored instance URL, for the sign-in field. */
  storedUrl: string;
  history: string[];
  /** The URL of the restored session, or empty. */
  activeUrl: string;
  /** The stored session could not be restored because the server is away: retry it. */
  unreachable: boolean;
}

export interface SignInEvents {
  /** The attempt ended without a session, after the browser was opened (the text to show). */
  onFailed?(message: string): void;
}

/** Wait before restore retry number `attempt` (0 first): min(30 s, 1 s × 1.5^n), half jittered. */
export function restoreRetryDelay(attempt: number, random: () => number = Math.random): number {
  const full = Math.min(RESTORE_RETRY_MAX_MS, 1000 * 1.5 ** attempt);
  return Math.round(full / 2 + (random() * full) / 2);
}

export type Session = ReturnType<typeof createSession>;

interface Attempt {
  ended: boolean;
  port: number | null;
  timer?: ReturnType<typeof setInterval>;
}

export function createSession({
  credentials,
  listener,
  openInBrowser,
  pollIntervalMs = POLL_INTERVAL_MS,
}: SessionServices) {
  let current: Attempt | null = null;
  let reauthInFlight: Promise<boolean> | null = null;

  function settingsFor(url: string, clientId: string, redirectUri: string): OAuthSettings {
    return { baseUrl: instanceBaseUrl(url), clientId, redirectUri, scopes: SCOPES };
  }

  async function signOut(authStore: AuthStore): Promise<void> {
    authStore.getState().logout();
    await credentials.clearTokens();
  }

  /**
   * Restores the stored session without touching the store until everything is in hand, so a
   * restore given up on (`isCurrent` false) leaves no half-signed-in state behind.
   */
  async function attemptRestore(
    authStore: AuthStore,
    url: string,
    isCurrent: () => boolean = () => true,
  ): Promise<RestoreOutcome> {
    const stored = await credentials.loadTokens();
    if (!stored) {
      console.log("[restoreSession] no stored tokens");
      return "signed-out";
    }

    let clientId = await credentials.loadClientId();
    if (!clientId) {
      console.log("[restoreSession] clientId missing, re-fetching from server");
      try {
        clientId = (await fetchOAuthConfig(url)).clientId;
        await credentials.store.write(CLIENT_ID_KEY, clientId);
      } catch (error) {
        console.warn("[restoreSession] failed to fetch OAuth config", errorText(error));
        const cause = error instanceof SignInError ? error.failure : "";
        return cause === "unreachable" ? "unreachable" : "signed-out";
      }
    }
    const oauthConfig = settingsFor(url, clientId, REFRESH_ONLY_REDIRECT_URI);

    let accessToken = stored.accessToken;
    let refreshToken = stored.refreshToken;
    if (Date.now() / 1000 > Number(stored.expiresAt) - RESTORE_EXPIRY_MARGIN_SECONDS) {
      if (!refreshToken) {
        await credentials.clearTokens();
        return "signed-out";
      }
      try {
        let tokens: TokenResponse = await createTokenClient(oauthConfig).refreshToken(refreshToken);
        // A server that does not rotate leaves the refresh token out; the one in hand stays valid.
        if (!tokens.refresh_token) tokens = { ...tokens, refresh_token: refreshToken };
        await credentials.saveTokens(tokens);
        accessToken = tokens.access_token;
        refreshToken = tokens.refresh_token;
      } catch (error) {
        if (error instanceof OAuthTokenError && error.status >= 400 && error.status <= 499) {
          await credentials.clearTokens();
          return "signed-out";
        }
        // Server or network failure: no session for now, the tokens are kept for the next try.
        console.warn("[restoreSession] token refresh failed:", errorText(error));
        return isServerAway(error) ? "unreachable" : "signed-out";
      }
    }

    const client = new ApiClient({
      baseUrl: oauthConfig.baseUrl,
      getToken: async () => accessToken,
    });
    try {
      const profile = await resourcesFor(client).me.profile();
      if (!isCurrent()) return "unreachable";
      const auth = authStore.getState();
      auth.setTokens(accessToken, refreshToken);
      auth.setUser(profile);
      auth.setInstanceUrl(url);
      return "restored";
    } catch (error) {
      if (error instanceof ApiError && error.status === 401) await credentials.clearTokens();
      console.warn("[restoreSession] profile request failed:", errorText(error));
      return isServerAway(error) ? "unreachable" : "signed-out";
    }
  }

  async function restoreSession(authStore: AuthStore, url: string): Promise<boolean> {
    return (await attemptRestore(authStore, url)) === "restored";
  }

  /** One restore within the start-up time limit; a restore slower than that counts as away. */
  async function restoreWithinLimit(authStore: AuthStore, url: string): Promise<RestoreOutcome> {
    let current = true;
    try {
      return await withTimeLimit(
        attemptRestore(authStore, url, () => current),
        RESTORE_TIME_LIMIT_MS,
      );
    } catch (error) {
      current = false;
      console.warn("[init] session restore failed:", errorText(error));
      return "unreachable";
    }
  }

  /** Reads the stored URL and history, then restores the session if there is one. */
  async function startUp(authStore: AuthStore): Promise<StartUpResult> {
    const result: StartUpResult = { storedUrl: "", history: [], activeUrl: "", unreachable: false };
    try {
      const [storedUrl, history] = await withTimeLimit(
        Promise.all([credentials.loadInstanceUrl(), credentials.loadServerHistory()]),
        STORAGE_TIME_LIMIT_MS,
      );
      console.log("[init] stored url:", storedUrl, "history:", history);
      result.storedUrl = storedUrl;
      result.history = history;
      if (storedUrl) {
        const outcome = await restoreWithinLimit(authStore, storedUrl);
        console.log("[init] session restored:", outcome === "restored");
        if (outcome === "restored") result.activeUrl = storedUrl;
        result.unreachable = outcome === "unreachable";
      }
    } catch (error) {
      console.warn("[init] storage error:", errorText(error));
    }
    return result;
  }

  /** A later try of the start-up restore, while the server was away. */
  function retryRestore(authStore: AuthStore, url: string): Promise<RestoreOutcome> {
    return restoreWithinLimit(authStore, url);
  }

  function endAttempt(attempt: Attempt): void {
    if (attempt.ended) return;
    attempt.ended = true;
    if (attempt.timer !== undefined) clearInterval(attempt.timer);
    // The listener goes with its attempt: no thread or socket is left waiting.
    if (attempt.port !== null) {
      listener.stop(attempt.port).catch((error: unknown) => {
        console.warn("[oauth-poll] could not close the listener:", errorText(error));
      });
    }
    if (current === attempt) current = null;
  }

  function cancelSignIn(): void {
    if (current) endAttempt(current);
  }

  /**
   * Opens the authorization page in the browser once the listener is up; the redirect is then
   * collected by polling this attempt's own listener in the background. Rejects with a
   * `SignInError` (failure "cancelled" when the user cancelled meanwhile); failures after the
   * browser was opened go to `events.onFailed`.
   */
  async function signInInteractively(
    authStore: AuthStore,
    typedUrl: string,
    events: SignInEvents = {},
  ): Promise<void> {
    cancelSignIn();
    const attempt: Attempt = { ended: false, port: null };
    current = attempt;
    const stillWanted = () => {
      if (attempt.ended) throw new SignInError("cancelled");
    };

    try {
      const { clientId } = await fetchOAuthConfig(typedUrl);
      stillWanted();
      attempt.port = await listener.start();
      if (attempt.ended) {
        // Cancelled while the listener was starting: close it now.
        attempt.ended = false;
        endAttempt(attempt);
        throw new SignInError("cancelled");
      }
      const port = attempt.port;
      const oauthConfig = settingsFor(typedUrl, clientId, `http://127.0.0.1:${port}/callback`);
      // Tokens, instance URL and client id are all stored before the session counts.
      const persistSession = async (tokens: TokenResponse) => {
        await credentials.saveTokens(tokens);
        await credentials.store.write(INSTANCE_URL_KEY, typedUrl);
        await credentials.store.write(CLIENT_ID_KEY, clientId);
      };
      const request = await startAuthorization({
        oauthConfig,
        authStore,
        persistTokens: persistSession,
      });
      stillWanted();

      const complete = async (callbackUrl: string) => {
        try {
          await request.handleCallback(callbackUrl);
          authStore.getState().setInstanceUrl(typedUrl);
          await credentials.rememberServer(typedUrl);
        } catch (error) {
          console.error("OAuth callback failed:", errorText(error));
          authStore.getState().logout();
          if (!(error instanceof AuthorizationDeniedError)) await credentials.clearTokens();
          events.onFailed?.(
            error instanceof AuthorizationDeniedError
              ? new SignInError("denied").message
              : signInFailureOf(error).message,
          );
        }
      };

      attempt.timer = setInterval(() => {
        if (attempt.ended) {
          clearInterval(attempt.timer);
          return;
        }
        listener.poll(port).then(
          (callbackUrl) => {
            // A poll answered after the attempt ended belongs to nobody.
            if (!callbackUrl || attempt.ended) return;
            endAttempt(attempt);
            void complete(callbackUrl);
          },
          (error: unknown) => console.warn("[oauth-poll] error:", errorText(error)),
        );
      }, pollIntervalMs);

      try {
        await openInBrowser(request.url);
      } catch (error) {
        // Nobody can approve a page that never opened: stop waiting for it.
        endAttempt(attempt);
        throw error;
      }
    } catch (error) {
      endAttempt(attempt);
      throw error;
    }
  }

  /** One refresh at a time: the request core and the focus check may both ask at once. */
  function silentReauth(authStore: AuthStore, url: string): Promise<boolean> {
    reauthInFlight ??= (async () => {
      try {
        const clientId = await credentials.loadClientId();
        if (!clientId) return false;
        const tokens = await refreshSession({
          oauthConfig: settingsFor(url, clientId, REFRESH_ONLY_REDIRECT_URI),
          authStore,
          persistTokens: credentials.saveTokens,
        });
        return tokens !== null;
      } catch {
        return false;
      } finally {
        reauthInFlight = null;
      }
    })();
    return reauthInFlight;
  }

  async function refreshIfExpired(authStore: AuthStore): Promise<boolean> {
    if (!authStore.getState().accessToken) return false;
    const stored = await credentials.loadTokens();
    if (!stored || !isTokenExpired(stored.expiresAt)) return false;
    const url = await credentials.loadInstanceUrl();
    return url ? silentReauth(authStore, url) : false;
  }

  /** Puts the URL first in the history; answers the history as it now stands. */
  async function rememberServer(url: string): Promise<string[]> {
    await credentials.rememberServer(url);
    return credentials.loadServerHistory();
  }

  return {
    startUp,
    restoreSession,
    attemptRestore,
    retryRestore,
    signInInteractively,
    cancelSignIn,
    silentReauth,
    refreshIfExpired,
    signOut,
    rememberServer,
  };
}

function withTimeLimit<T>(work: Promise<T>, limitMs: number): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error("timeout")), limitMs);
  });
  return Promise.race([work, limit]).finally(() => clearTimeout(timer));
}

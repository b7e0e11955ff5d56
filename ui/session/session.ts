// The session's life: restore at start-up, interactive sign-in through the system browser and
// the loopback listener, silent refresh, sign-out.

import { ApiClient, ApiError, resourcesFor } from "../api";
import type { AuthStore } from "../state/authStore";
import { CLIENT_ID_KEY, INSTANCE_URL_KEY } from "./credentialStore";
import type { Credentials } from "./credentials";
import { instanceBaseUrl } from "./instanceUrl";
import { fetchOAuthConfig } from "./oauthConfig";
import {
  REFRESH_ONLY_REDIRECT_URI,
  SCOPES,
  isTokenExpired,
  refreshSession,
  startAuthorization,
  type OAuthSettings,
} from "./oauth";
import { errorText } from "./errorText";

export const POLL_INTERVAL_MS = 500;
export const STORAGE_TIME_LIMIT_MS = 5000;
export const RESTORE_TIME_LIMIT_MS = 10_000;
/** At start-up a token this close to expiry is refreshed before use. */
export const RESTORE_EXPIRY_MARGIN_SECONDS = 60;

export interface SignInListener {
  /** Opens a one-shot loopback listener; answers its port. */
  start(): Promise<number>;
  /** Takes the recorded callback URL, if any. */
  poll(): Promise<string | null>;
}

export interface SessionServices {
  credentials: Credentials;
  listener: SignInListener;
  openInBrowser(url: string): Promise<void>;
  pollIntervalMs?: number;
}

export interface StartUpResult {
  /** The stored instance URL, for the sign-in field. */
  storedUrl: string;
  history: string[];
  /** The URL of the restored session, or empty. */
  activeUrl: string;
}

export type Session = ReturnType<typeof createSession>;

export function createSession({
  credentials,
  listener,
  openInBrowser,
  pollIntervalMs = POLL_INTERVAL_MS,
}: SessionServices) {
  let cancelCurrent: (() => void) | null = null;
  let reauthInFlight: Promise<boolean> | null = null;

  function settingsFor(url: string, clientId: string, redirectUri: string): OAuthSettings {
    return { baseUrl: instanceBaseUrl(url), clientId, redirectUri, scopes: SCOPES };
  }

  async function signOut(authStore: AuthStore): Promise<void> {
    authStore.getState().logout();
    await credentials.clearTokens();
  }

  async function restoreSession(authStore: AuthStore, url: string): Promise<boolean> {
    const stored = await credentials.loadTokens();
    if (!stored) {
      console.log("[restoreSession] no stored tokens");
      return false;
    }

    let clientId = await credentials.loadClientId();
    if (!clientId) {
      console.log("[restoreSession] clientId missing, re-fetching from server");
      try {
        clientId = (await fetchOAuthConfig(url)).clientId;
        await credentials.store.write(CLIENT_ID_KEY, clientId);
      } catch (error) {
        console.warn("[restoreSession] failed to fetch OAuth config", errorText(error));
        return false;
      }
    }
    const oauthConfig = settingsFor(url, clientId, REFRESH_ONLY_REDIRECT_URI);

    const auth = authStore.getState();
    auth.setTokens(stored.accessToken, stored.refreshToken);
    if (Date.now() / 1000 > Number(stored.expiresAt) - RESTORE_EXPIRY_MARGIN_SECONDS) {
      try {
        const refreshed = await refreshSession({
          oauthConfig,
          authStore,
          persistTokens: credentials.saveTokens,
        });
        if (!refreshed) {
          await credentials.clearTokens();
          return false;
        }
      } catch (error) {
        // The server could not be reached: sign out for this run, keep the tokens for the next.
        console.warn("[restoreSession] token refresh failed:", errorText(error));
        authStore.getState().logout();
        return false;
      }
    }

    const client = new ApiClient({
      baseUrl: oauthConfig.baseUrl,
      getToken: async () => authStore.getState().accessToken,
      onUnauthorized: () => void signOut(authStore),
    });
    try {
      authStore.getState().setUser(await resourcesFor(client).me.profile());
      authStore.getState().setInstanceUrl(url);
      return true;
    } catch (error) {
      authStore.getState().logout();
      if (error instanceof ApiError && error.status === 401) await credentials.clearTokens();
      console.warn("[restoreSession] profile request failed:", errorText(error));
      return false;
    }
  }

  /** Reads the stored URL and history, then restores the session if there is one. */
  async function startUp(authStore: AuthStore): Promise<StartUpResult> {
    const result: StartUpResult = { storedUrl: "", history: [], activeUrl: "" };
    try {
      const [storedUrl, history] = await withTimeLimit(
        Promise.all([credentials.loadInstanceUrl(), credentials.loadServerHistory()]),
        STORAGE_TIME_LIMIT_MS,
      );
      console.log("[init] stored url:", storedUrl, "history:", history);
      result.storedUrl = storedUrl;
      result.history = history;
      if (storedUrl) {
        try {
          const restored = await withTimeLimit(
            restoreSession(authStore, storedUrl),
            RESTORE_TIME_LIMIT_MS,
          );
          console.log("[init] session restored:", restored);
          if (restored) result.activeUrl = storedUrl;
        } catch (error) {
          console.warn("[init] session restore failed:", errorText(error));
        }
      }
    } catch (error) {
      console.warn("[init] storage error:", errorText(error));
    }
    return result;
  }

  function cancelSignIn(): void {
    cancelCurrent?.();
    cancelCurrent = null;
  }

  /**
   * Opens the authorization page in the browser once the listener is up; the redirect is then
   * collected by polling in the background, and completing it sets the tokens in the store.
   */
  async function signInInteractively(authStore: AuthStore, typedUrl: string): Promise<void> {
    cancelSignIn();
    const { clientId } = await fetchOAuthConfig(typedUrl);
    const port = await listener.start();
    const oauthConfig = settingsFor(typedUrl, clientId, `http://127.0.0.1:${port}/callback`);
    const request = await startAuthorization({
      oauthConfig,
      authStore,
      persistTokens: credentials.saveTokens,
    });

    let finished = false;
    const finish = () => {
      finished = true;
      clearInterval(timer);
    };

    async function complete(callbackUrl: string) {
      try {
        await request.handleCallback(callbackUrl);
        authStore.getState().setInstanceUrl(typedUrl);
        await credentials.store.write(INSTANCE_URL_KEY, typedUrl);
        await credentials.store.write(CLIENT_ID_KEY, clientId);
        await credentials.rememberServer(typedUrl);
      } catch (error) {
        console.error("OAuth callback failed:", errorText(error));
        authStore.getState().logout();
      }
    }

    const timer = setInterval(() => {
      if (finished) {
        clearInterval(timer);
        return;
      }
      listener.poll().then(
        (callbackUrl) => {
          // A poll answered after a cancel belongs to an abandoned attempt.
          if (!callbackUrl || finished) return;
          finish();
          void complete(callbackUrl);
        },
        (error: unknown) => console.warn("[oauth-poll] error:", errorText(error)),
      );
    }, pollIntervalMs);
    cancelCurrent = finish;

    try {
      await openInBrowser(request.url);
    } catch (error) {
      // Nobody can approve a page that never opened: stop waiting for it.
      if (cancelCurrent === finish) cancelSignIn();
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

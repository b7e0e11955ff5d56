// The session's stored values, on top of a CredentialStore.

import {
  CLIENT_ID_KEY,
  INSTANCE_URL_KEY,
  SERVER_HISTORY_KEY,
  TOKENS_KEY,
  type CredentialStore,
} from "./credentialStore";
import type { TokenResponse, TokenSet } from "./oauth";

export const SERVER_HISTORY_LIMIT = 5;

export interface Credentials {
  store: CredentialStore;
  saveTokens(tokens: TokenResponse): Promise<void>;
  loadTokens(): Promise<TokenSet | null>;
  clearTokens(): Promise<void>;
  loadInstanceUrl(): Promise<string>;
  loadClientId(): Promise<string>;
  loadServerHistory(): Promise<string[]>;
  /** Puts the URL first in the history (once), keeping the five most recent. */
  rememberServer(url: string): Promise<void>;
}

function parseJson(text: string | null): unknown {
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

function isTokenSet(value: unknown): value is TokenSet {
  return (
    typeof value === "object" &&
    value !== null &&
    typeof (value as { accessToken?: unknown }).accessToken === "string"
  );
}

export function credentialsOn(store: CredentialStore): Credentials {
  async function loadServerHistory(): Promise<string[]> {
    try {
      const value = parseJson(await store.read(SERVER_HISTORY_KEY));
      return Array.isArray(value) ? value.filter((u): u is string => typeof u === "string") : [];
    } catch {
      return [];
    }
  }

  return {
    store,
    saveTokens: (tokens) =>
      store.write(
        TOKENS_KEY,
        JSON.stringify({
          accessToken: tokens.access_token,
          refreshToken: tokens.refresh_token,
          expiresAt: tokens.created_at + tokens.expires_in,
        } satisfies TokenSet),
      ),
    async loadTokens() {
      const value = parseJson(await store.read(TOKENS_KEY));
      return isTokenSet(value) ? value : null;
    },
    clearTokens: () => store.remove(TOKENS_KEY),
    loadInstanceUrl: async () => (await store.read(INSTANCE_URL_KEY)) ?? "",
    loadClientId: async () => (await store.read(CLIENT_ID_KEY)) ?? "",
    loadServerHistory,
    async rememberServer(url) {
      const history = (await loadServerHistory()).filter((entry) => entry !== url);
      history.unshift(url);
      await store.write(SERVER_HISTORY_KEY, JSON.stringify(history.slice(0, SERVER_HISTORY_LIMIT)));
    },
  };
}

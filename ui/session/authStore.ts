// What the session needs of the auth store: its values and its five operations, in the shape of
// a vanilla store (`getState`, `subscribe`), so the workspace's shared store fits as it is.

import { createStore } from "zustand/vanilla";
import type { Profile } from "../api";

export interface AuthState {
  user: Profile | null;
  accessToken: string | null;
  refreshToken: string | null;
  instanceUrl: string | null;
  setTokens(accessToken: string, refreshToken: string | null): void;
  setUser(user: Profile): void;
  setInstanceUrl(url: string): void;
  /** Forgets the user and the tokens; the instance URL stays so sign-in can offer it again. */
  logout(): void;
  isAuthenticated(): boolean;
}

export interface AuthStoreApi {
  getState(): AuthState;
  subscribe(listener: (state: AuthState, previous: AuthState) => void): () => void;
}

/** A session-local store, used until the workspace's shared one is handed in. */
export function createAuthStore(): AuthStoreApi {
  return createStore<AuthState>()((set, get) => ({
    user: null,
    accessToken: null,
    refreshToken: null,
    instanceUrl: null,
    setTokens: (accessToken, refreshToken) => set({ accessToken, refreshToken }),
    setUser: (user) => set({ user }),
    setInstanceUrl: (instanceUrl) => set({ instanceUrl }),
    logout: () => set({ user: null, accessToken: null, refreshToken: null }),
    isAuthenticated: () => Boolean(get().accessToken),
  }));
}

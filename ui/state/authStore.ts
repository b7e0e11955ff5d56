// The signed-in user and the tokens in use. Tokens are persisted by the credential store; this
// store only holds them for the running document.

import { useStore } from "zustand";
import { createStore, type StoreApi } from "zustand/vanilla";
import type { Profile } from "../api/types";

export interface AuthData {
  user: Profile | null;
  accessToken: string | null;
  refreshToken: string | null;
  instanceUrl: string | null;
  /**
   * Why the last session ended when the user did not ask for it ("sessionExpired": the server
   * refused the token and no new one could be had), for the sign-in screen to say so once.
   */
  signOutReason: SignOutReason | null;
}

export type SignOutReason = "sessionExpired";

export interface AuthActions {
  setTokens(accessToken: string | null, refreshToken: string | null): void;
  setUser(user: Profile): void;
  setInstanceUrl(instanceUrl: string): void;
  /** Forgets the user and tokens; the instance URL stays so sign-in can offer it again. */
  logout(): void;
  isAuthenticated(): boolean;
  /** Set before an involuntary sign-out; cleared by the screen that showed it. */
  setSignOutReason(reason: SignOutReason | null): void;
}

export type AuthState = AuthData & AuthActions;
export type AuthStore = StoreApi<AuthState>;

export function isAuthenticatedState(state: Pick<AuthData, "accessToken">): boolean {
  return typeof state.accessToken === "string" && state.accessToken !== "";
}

export function createAuthStore(): AuthStore {
  return createStore<AuthState>()((set, get) => ({
    user: null,
    accessToken: null,
    refreshToken: null,
    instanceUrl: null,
    signOutReason: null,

    setTokens(accessToken, refreshToken) {
      set((state) =>
        state.accessToken === accessToken && state.refreshToken === refreshToken
          ? state
          : { accessToken, refreshToken },
      );
    },

    setUser(user) {
      set({ user });
    },

    setInstanceUrl(instanceUrl) {
      set((state) => (state.instanceUrl === instanceUrl ? state : { instanceUrl }));
    },

    logout() {
      set({ user: null, accessToken: null, refreshToken: null });
    },

    setSignOutReason(signOutReason) {
      set((state) => (state.signOutReason === signOutReason ? state : { signOutReason }));
    },

    isAuthenticated() {
      return isAuthenticatedState(get());
    },
  }));
}

/** The one auth store of the application. */
export const authStore = createAuthStore();

export function useAuthStore<T>(selector: (state: AuthState) => T): T {
  return useStore(authStore, selector);
}

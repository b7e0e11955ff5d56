// The one session of the UI document, on the shell's real services.

import { VAULT_PASSPHRASE, opener, paths, signInListener, vault } from "../desktop/services";
import { authStore } from "../state/authStore";
import { createCredentialStore } from "./credentialStore";
import { credentialsOn } from "./credentials";
import { createSession } from "./session";

export const credentials = credentialsOn(
  createCredentialStore({
    vault: { appDataDir: paths.appDataDir, ...vault },
    passphrase: VAULT_PASSPHRASE,
    storage: () => window.localStorage,
  }),
);

export const appSession = createSession({
  credentials,
  listener: signInListener,
  openInBrowser: (url) => opener.open(url),
});

/** For the frame's request core: true when new tokens are in place. */
export function silentReauth(instanceUrl: string): Promise<boolean> {
  return appSession.silentReauth(authStore, instanceUrl);
}

/** For the frame's focus refresh: refreshes only a token near its expiry. */
export function refreshIfExpired(): Promise<boolean> {
  return appSession.refreshIfExpired(authStore);
}

/** The sign-out action of the status menu and the settings dialog. */
export function signOut(): Promise<void> {
  appSession.cancelSignIn();
  return appSession.signOut(authStore);
}

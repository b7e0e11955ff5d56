// The one session of the UI document, on the shell's real services.

import { invoke } from "../desktop/bridge";
import { VAULT_PASSPHRASE, opener, paths, vault } from "../desktop/services";
import { authStore } from "../state/authStore";
import { createCredentialStore } from "./credentialStore";
import { credentialsOn } from "./credentials";
import { createSession, type SignInListener } from "./session";
import { createSessionNotices } from "./sessionNotices";

/** Notices about the stored sign-in (damaged vault set aside, failed saves). */
export const sessionNotices = createSessionNotices();

export const credentials = credentialsOn(
  createCredentialStore({
    vault: { appDataDir: paths.appDataDir, ...vault },
    passphrase: VAULT_PASSPHRASE,
    storage: () => window.localStorage,
    onProblem: (problem) => sessionNotices.publish(problem),
  }),
);

/** The shell's sign-in listener commands, each call naming its attempt's own listener. */
export const attemptListener: SignInListener = {
  start: () => invoke<number>("start_oauth_server"),
  poll: (port) => invoke<string | null>("poll_oauth_callback", { port }),
  stop: (port) => invoke<boolean>("stop_oauth_server", { port }).then(() => undefined),
};

export const appSession = createSession({
  credentials,
  listener: attemptListener,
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

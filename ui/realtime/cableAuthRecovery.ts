// A cable refused with reason "unauthorized" (the access token expired or was revoked) asks for
// a new token at once and reconnects with it; when no token can be had, the session has expired.

import type { CableConnection } from "./CableConnection";

export const UNAUTHORIZED_REASON = "unauthorized";

export interface CableAuthRecoveryOptions {
  transport: Pick<CableConnection, "onServerDisconnect" | "updateToken">;
  /** The shared silent token refresh; true when a new access token is in place. */
  refresh: () => Promise<boolean>;
  /** The access token in use now (after a successful refresh, the new one). */
  currentToken: () => string | null;
  /** No new token: sign out with the session-expired message. */
  onExpired: () => void;
  log?: Pick<Console, "info" | "warn">;
}

/** Installs the rule; returns its removal. One refresh at a time. */
export function installCableAuthRecovery(options: CableAuthRecoveryOptions): () => void {
  const log = options.log ?? console;
  let running = false;
  let stopped = false;
  const stop = options.transport.onServerDisconnect((reason) => {
    if (reason !== UNAUTHORIZED_REASON || running) return;
    running = true;
    log.info("[NORVEX-RT] cable refused the token -> refreshing it");
    options
      .refresh()
      .catch(() => false)
      .then((refreshed) => {
        running = false;
        if (stopped) return;
        const token = options.currentToken();
        if (refreshed && token) {
          // Reconnects at once when the cable is waiting for a new token (a no-op otherwise).
          options.transport.updateToken(token);
          return;
        }
        log.warn("[NORVEX-RT] token refresh failed after the cable refused it -> session expired");
        options.onExpired();
      });
  });
  return () => {
    stopped = true;
    stop();
  };
}

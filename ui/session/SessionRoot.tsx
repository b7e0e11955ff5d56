// The root of the UI document: restores the session at start-up, then shows the sign-in screen
// or the signed-in frame depending on whether the auth store holds an access token. While the
// server is away the stored session is tried again on its own, with back-off.

import {
  useCallback,
  useEffect,
  useRef,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from "react";
import type { AuthStore } from "../state/authStore";
import { LoadingScreen } from "./LoadingScreen";
import { restoreRetryDelay, type Session } from "./session";
import type { SessionNotices } from "./sessionNotices";
import { SessionNoticeToasts } from "./SessionNoticeToasts";
import { SignedInPlaceholder, type SignedInFrameProps } from "./SignedInPlaceholder";
import { SignInError } from "./signInErrors";
import { SignInScreen } from "./SignInScreen";
import { translate } from "../i18n";

export const BLANK_URL_ERROR = "Veuillez entrer l'URL de votre instance";
export const GENERIC_SIGN_IN_ERROR = "Erreur de connexion";

/** Why the sign-in screen is back without the user asking: the server no longer took the session. */
export function sessionExpiredText(): string {
  return translate("session.signIn.expired", {
    defaultValue: "Votre session a expiré. Reconnectez-vous pour continuer.",
  });
}

export interface SessionRootProps {
  session: Session;
  authStore: AuthStore;
  /** Notices about the stored sign-in, shown once on top of whichever screen is up. */
  notices?: SessionNotices;
  /** The application frame; a placeholder naming the user until it is provided. */
  renderFrame?: (props: SignedInFrameProps) => ReactNode;
  /** For tests: the wait before restore retry number n. */
  retryDelay?: (attempt: number) => number;
}

/** The error line's text for a failed sign-in. */
export function signInErrorMessage(error: unknown): string {
  const text = error instanceof Error ? error.message : String(error ?? "");
  return text || GENERIC_SIGN_IN_ERROR;
}

const NONE: readonly never[] = [];
const NO_NOTICES: SessionNotices = {
  publish: () => undefined,
  dismiss: () => undefined,
  current: () => NONE,
  subscribe: () => () => undefined,
};

export function SessionRoot({
  session,
  authStore,
  notices = NO_NOTICES,
  renderFrame,
  retryDelay = restoreRetryDelay,
}: SessionRootProps) {
  const [typedUrl, setTypedUrl] = useState("");
  const [activeUrl, setActiveUrl] = useState("");
  const [loading, setLoading] = useState(true);
  const [signingIn, setSigningIn] = useState(false);
  const [error, setError] = useState("");
  const [history, setHistory] = useState<string[]>([]);
  /** The stored session's server, while it is away and the restore is retried. */
  const [awayUrl, setAwayUrl] = useState("");

  const accessToken = useSyncExternalStore(
    authStore.subscribe,
    () => authStore.getState().accessToken,
  );
  const user = useSyncExternalStore(authStore.subscribe, () => authStore.getState().user);
  const noticeList = useSyncExternalStore(notices.subscribe, notices.current);
  const signOutReason = useSyncExternalStore(
    authStore.subscribe,
    () => authStore.getState().signOutReason,
  );

  // A session the server ended (refused cable, failed refresh) says so once on the sign-in screen.
  useEffect(() => {
    if (signOutReason !== "sessionExpired" || accessToken) return;
    setError(sessionExpiredText());
    authStore.getState().setSignOutReason(null);
  }, [signOutReason, accessToken, authStore]);

  // Once per document, also under the development double mount.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void session.startUp(authStore).then((result) => {
      setTypedUrl(result.storedUrl);
      setHistory(result.history);
      if (result.activeUrl) setActiveUrl(result.activeUrl);
      if (result.unreachable) setAwayUrl(result.storedUrl);
      setLoading(false);
    });
  }, [session, authStore]);

  // While the server is away: try the stored session again, waiting longer each time.
  useEffect(() => {
    if (!awayUrl || signingIn) return;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const attempt = (n: number) => {
      timer = setTimeout(() => {
        void session.retryRestore(authStore, awayUrl).then((outcome) => {
          if (stopped) return;
          if (outcome === "unreachable") {
            attempt(n + 1);
            return;
          }
          console.log("[init] session restored:", outcome === "restored");
          if (outcome === "restored") setActiveUrl(awayUrl);
          setAwayUrl("");
        });
      }, retryDelay(n));
    };
    attempt(0);
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
  }, [awayUrl, signingIn, session, authStore, retryDelay]);

  const attemptFailed = useCallback((message: string) => {
    setError(message);
    setSigningIn(false);
  }, []);

  const signIn = useCallback(async () => {
    const url = typedUrl.trim();
    if (!url) {
      setError(BLANK_URL_ERROR);
      return;
    }
    setError("");
    setAwayUrl("");
    setSigningIn(true);
    try {
      await session.signInInteractively(authStore, url, { onFailed: attemptFailed });
      setHistory(await session.rememberServer(url));
      setActiveUrl(url);
      // Signing in stays set: the frame replaces this screen once the callback sets the tokens.
    } catch (failure) {
      // "Annuler" already put the screen back; nothing more to say.
      if (failure instanceof SignInError && failure.failure === "cancelled") return;
      setError(signInErrorMessage(failure));
      setSigningIn(false);
    }
  }, [session, authStore, typedUrl, attemptFailed]);

  const cancel = useCallback(() => {
    session.cancelSignIn();
    setSigningIn(false);
    setError("");
  }, [session]);

  const signOut = useCallback(() => {
    // The sign-in screen comes back ready for a new attempt, not still waiting for the old one.
    session.cancelSignIn();
    setSigningIn(false);
    setAwayUrl("");
    void session.signOut(authStore);
  }, [session, authStore]);

  const toasts = (
    <SessionNoticeToasts notices={noticeList} onDismiss={(id) => notices.dismiss(id)} />
  );
  if (loading) return <LoadingScreen />;
  if (accessToken) {
    const frame: SignedInFrameProps = {
      user,
      instanceUrl: activeUrl || typedUrl,
      onSignOut: signOut,
    };
    return (
      <>
        {renderFrame ? renderFrame(frame) : <SignedInPlaceholder {...frame} />}
        {toasts}
      </>
    );
  }
  return (
    <>
      <SignInScreen
        typedUrl={typedUrl}
        history={history}
        signingIn={signingIn}
        error={error}
        awayUrl={awayUrl}
        onTypedUrlChange={setTypedUrl}
        onSubmit={() => void signIn()}
        onCancel={cancel}
      />
      {toasts}
    </>
  );
}

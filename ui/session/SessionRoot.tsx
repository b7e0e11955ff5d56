// The root of the UI document: restores the session at start-up, then shows the sign-in screen
// or the signed-in frame depending on whether the auth store holds an access token.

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
import type { Session } from "./session";
import { SignedInPlaceholder, type SignedInFrameProps } from "./SignedInPlaceholder";
import { SignInScreen } from "./SignInScreen";

export const BLANK_URL_ERROR = "Veuillez entrer l'URL de votre instance";
export const GENERIC_SIGN_IN_ERROR = "Erreur de connexion";

export interface SessionRootProps {
  session: Session;
  authStore: AuthStore;
  /** The application frame; a placeholder naming the user until it is provided. */
  renderFrame?: (props: SignedInFrameProps) => ReactNode;
}

/** The error line's text for a failed sign-in. */
export function signInErrorMessage(error: unknown): string {
  const text = error instanceof Error ? error.message : String(error ?? "");
  return text || GENERIC_SIGN_IN_ERROR;
}

export function SessionRoot({ session, authStore, renderFrame }: SessionRootProps) {
  const [typedUrl, setTypedUrl] = useState("");
  const [activeUrl, setActiveUrl] = useState("");
  const [loading, setLoading] = useState(true);
  const [signingIn, setSigningIn] = useState(false);
  const [error, setError] = useState("");
  const [history, setHistory] = useState<string[]>([]);

  const accessToken = useSyncExternalStore(
    authStore.subscribe,
    () => authStore.getState().accessToken,
  );
  const user = useSyncExternalStore(authStore.subscribe, () => authStore.getState().user);

  // Once per document, also under the development double mount.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void session.startUp(authStore).then((result) => {
      setTypedUrl(result.storedUrl);
      setHistory(result.history);
      if (result.activeUrl) setActiveUrl(result.activeUrl);
      setLoading(false);
    });
  }, [session, authStore]);

  const signIn = useCallback(async () => {
    const url = typedUrl.trim();
    if (!url) {
      setError(BLANK_URL_ERROR);
      return;
    }
    setError("");
    setSigningIn(true);
    try {
      await session.signInInteractively(authStore, url);
      setHistory(await session.rememberServer(url));
      setActiveUrl(url);
      // Signing in stays set: the frame replaces this screen once the callback sets the tokens.
    } catch (failure) {
      setError(signInErrorMessage(failure));
      setSigningIn(false);
    }
  }, [session, authStore, typedUrl]);

  const cancel = useCallback(() => {
    session.cancelSignIn();
    setSigningIn(false);
    setError("");
  }, [session]);

  const signOut = useCallback(() => {
    // The sign-in screen comes back ready for a new attempt, not still waiting for the old one.
    session.cancelSignIn();
    setSigningIn(false);
    void session.signOut(authStore);
  }, [session, authStore]);

  if (loading) return <LoadingScreen />;
  if (accessToken) {
    const frame: SignedInFrameProps = {
      user,
      instanceUrl: activeUrl || typedUrl,
      onSignOut: signOut,
    };
    return <>{renderFrame ? renderFrame(frame) : <SignedInPlaceholder {...frame} />}</>;
  }
  return (
    <SignInScreen
      typedUrl={typedUrl}
      history={history}
      signingIn={signingIn}
      error={error}
      onTypedUrlChange={setTypedUrl}
      onSubmit={() => void signIn()}
      onCancel={cancel}
    />
  );
}

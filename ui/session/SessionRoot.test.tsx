import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createAuthStore, type AuthStore } from "../state/authStore";
import type { RestoreOutcome, Session, SignInEvents, StartUpResult } from "./session";
import { createSessionNotices } from "./sessionNotices";
import { SignInError } from "./signInErrors";
import { SessionRoot, sessionExpiredText, signInErrorMessage } from "./SessionRoot";

afterEach(cleanup);

const PROFILE = { id: "5b0c7a3e-0000-4000-8000-000000000001", displayName: "Ada Lovelace" };

/** The session's operations as the views call them; each test decides their answers. */
function stubSession(startUp: Partial<StartUpResult> = {}) {
  let finishStartUp: () => void = () => {};
  const session = {
    startUp: vi.fn(
      () =>
        new Promise<StartUpResult>((resolve) => {
          finishStartUp = () =>
            resolve({ storedUrl: "", history: [], activeUrl: "", unreachable: false, ...startUp });
        }),
    ),
    signInInteractively: vi.fn(
      async (_store: AuthStore, _url: string, _events?: SignInEvents): Promise<void> => {},
    ),
    retryRestore: vi.fn(async (): Promise<RestoreOutcome> => "unreachable"),
    attemptRestore: vi.fn(),
    cancelSignIn: vi.fn(),
    signOut: vi.fn(async (store: AuthStore) => store.getState().logout()),
    rememberServer: vi.fn(async (url: string) => [url]),
    restoreSession: vi.fn(),
    silentReauth: vi.fn(),
    refreshIfExpired: vi.fn(),
  };
  return { session, finishStartUp: () => act(async () => finishStartUp()) };
}

async function renderRoot(startUp: Partial<StartUpResult> = {}) {
  const store = createAuthStore();
  const { session, finishStartUp } = stubSession(startUp);
  render(<SessionRoot session={session as unknown as Session} authStore={store} />);
  await finishStartUp();
  return { store, session };
}

const field = () => screen.getByTestId<HTMLInputElement>("signin-url");

describe("start-up", () => {
  it("shows the loading screen with its drag strip until the restore has finished", async () => {
    const store = createAuthStore();
    const { session, finishStartUp } = stubSession();
    render(<SessionRoot session={session as unknown as Session} authStore={store} />);
    expect(screen.getByTestId("loading-screen").textContent).toBe("Chargement...");
    expect(screen.getByTestId("drag-strip").hasAttribute("data-drag-region")).toBe(true);
    await finishStartUp();
    expect(screen.queryByTestId("loading-screen")).toBeNull();
    expect(screen.getByTestId("signin-screen")).toBeTruthy();
    expect(session.startUp).toHaveBeenCalledTimes(1);
  });

  it("puts the stored URL in the field and offers the history as chips without their scheme", async () => {
    await renderRoot({
      storedUrl: "https://team.example.com",
      history: ["https://team.example.com", "http://localhost:3000", "other.example.org"],
    });
    expect(field().value).toBe("https://team.example.com");
    const chips = screen.getAllByTestId("signin-chip");
    expect(chips.map((c) => c.textContent)).toEqual([
      "team.example.com",
      "localhost:3000",
      "other.example.org",
    ]);
    expect(chips.map((c) => c.getAttribute("aria-pressed"))).toEqual(["true", "false", "false"]);

    fireEvent.click(chips[1]);
    expect(field().value).toBe("http://localhost:3000");
    expect(screen.getAllByTestId("signin-chip")[1].getAttribute("aria-pressed")).toBe("true");
  });

  it("opens the frame straight away when the session was restored", async () => {
    const store = createAuthStore();
    store.getState().setTokens("a", "r");
    store.getState().setUser(PROFILE);
    const { session, finishStartUp } = stubSession({ activeUrl: "https://team.example.com" });
    render(<SessionRoot session={session as unknown as Session} authStore={store} />);
    await finishStartUp();
    expect(screen.getByTestId("signed-in-user").textContent).toBe("Ada Lovelace");
  });
});

describe("signing in", () => {
  it("refuses a blank address without starting anything", async () => {
    const { session } = await renderRoot();
    fireEvent.change(field(), { target: { value: "   " } });
    fireEvent.click(screen.getByText("Se connecter"));
    expect(screen.getByTestId("signin-error").textContent).toBe(
      "Veuillez entrer l'URL de votre instance",
    );
    expect(session.signInInteractively).not.toHaveBeenCalled();
  });

  it("starts on Enter with the trimmed address, then waits with the hint and a cancel button", async () => {
    const { session, store } = await renderRoot({ history: ["old.example.com"] });
    fireEvent.change(field(), { target: { value: "  team.example.com " } });
    await act(async () => {
      fireEvent.keyDown(field(), { key: "Enter" });
    });
    expect(session.signInInteractively).toHaveBeenCalledWith(store, "team.example.com", {
      onFailed: expect.any(Function),
    });
    expect(session.rememberServer).toHaveBeenCalledWith("team.example.com");
    expect(screen.getByTestId("signin-hint").textContent).toBe(
      "Autorisez l'application dans votre navigateur, puis revenez ici.",
    );
    expect(field().disabled).toBe(true);
    expect(screen.queryByTestId("signin-chip")).toBeNull();
    expect(screen.queryByText("Se connecter")).toBeNull();

    // Enter does nothing more while waiting.
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(session.signInInteractively).toHaveBeenCalledTimes(1);

    fireEvent.click(screen.getByText("Annuler"));
    expect(session.cancelSignIn).toHaveBeenCalled();
    expect(screen.getByText("Se connecter")).toBeTruthy();
    expect(screen.getAllByTestId("signin-chip").map((c) => c.textContent)).toEqual([
      "team.example.com",
    ]);
  });

  it("shows the failure's message and is ready for a new attempt", async () => {
    const { session } = await renderRoot();
    session.signInInteractively.mockRejectedValueOnce(
      new Error("Impossible de récupérer la configuration OAuth"),
    );
    fireEvent.change(field(), { target: { value: "team.example.com" } });
    await act(async () => {
      fireEvent.click(screen.getByText("Se connecter"));
    });
    expect(screen.getByTestId("signin-error").textContent).toBe(
      "Impossible de récupérer la configuration OAuth",
    );
    expect(field().disabled).toBe(false);
  });

  it.each([
    [new Error("Address already in use"), "Address already in use"],
    ["a plain text", "a plain text"],
    [new Error(""), "Erreur de connexion"],
    ["", "Erreur de connexion"],
    [undefined, "Erreur de connexion"],
  ])("words the failure %j as %j", (failure, text) => {
    expect(signInErrorMessage(failure)).toBe(text);
  });

  it("switches to the frame as soon as the tokens are set, before the profile arrives", async () => {
    const { store } = await renderRoot();
    fireEvent.change(field(), { target: { value: "team.example.com" } });
    await act(async () => {
      fireEvent.click(screen.getByText("Se connecter"));
    });
    act(() => store.getState().setTokens("a", "r"));
    expect(screen.getByTestId("signed-in-frame")).toBeTruthy();
    act(() => store.getState().setUser(PROFILE));
    expect(screen.getByTestId("signed-in-user").textContent).toBe("Ada Lovelace");
  });
});

describe("signing out", () => {
  // Regression: the sign-in screen came back still waiting for the finished attempt.
  it("returns to a sign-in screen ready for a new attempt, with the address kept", async () => {
    const { session, store } = await renderRoot();
    fireEvent.change(field(), { target: { value: "team.example.com" } });
    await act(async () => {
      fireEvent.click(screen.getByText("Se connecter"));
    });
    act(() => {
      store.getState().setTokens("a", "r");
      store.getState().setUser(PROFILE);
    });
    await act(async () => {
      fireEvent.click(screen.getByTestId("sign-out"));
    });
    expect(session.signOut).toHaveBeenCalledWith(store);
    expect(field().value).toBe("team.example.com");
    expect(field().disabled).toBe(false);
    expect(screen.getByText("Se connecter")).toBeTruthy();
  });
});

describe("a session the server ended", () => {
  it("says the session expired on the sign-in screen, once", async () => {
    const { store } = await renderRoot();
    act(() => {
      store.getState().setTokens("a", "r");
      store.getState().setUser(PROFILE);
    });
    // What the frame does when the cable is refused and the refresh fails.
    act(() => {
      store.getState().setSignOutReason("sessionExpired");
      store.getState().logout();
    });
    expect(screen.getByTestId("signin-error").textContent).toBe(sessionExpiredText());
    expect(store.getState().signOutReason).toBeNull();
  });

  it("says nothing of the kind after a sign-out the user asked for", async () => {
    const { store } = await renderRoot();
    act(() => {
      store.getState().setTokens("a", "r");
      store.getState().setUser(PROFILE);
    });
    await act(async () => {
      fireEvent.click(screen.getByTestId("sign-out"));
    });
    expect(screen.queryByTestId("signin-error")).toBeNull();
  });
});

describe("a server that is away at start-up", () => {
  it("says so and restores the stored session on its own once the server answers", async () => {
    const store = createAuthStore();
    const { session, finishStartUp } = stubSession({
      storedUrl: "http://127.0.0.1:4000",
      unreachable: true,
    });
    session.retryRestore.mockResolvedValueOnce("unreachable").mockImplementationOnce(async () => {
      store.getState().setTokens("a", "r");
      store.getState().setUser(PROFILE);
      return "restored";
    });
    const delays: number[] = [];
    render(
      <SessionRoot
        session={session as unknown as Session}
        authStore={store}
        retryDelay={(n) => (delays.push(n), 5)}
      />,
    );
    await finishStartUp();
    expect(screen.getByTestId("signin-unreachable").textContent).toMatch(
      /127\.0\.0\.1:4000 est injoignable/,
    );
    await vi.waitFor(() =>
      expect(screen.getByTestId("signed-in-user").textContent).toBe("Ada Lovelace"),
    );
    expect(session.retryRestore).toHaveBeenCalledTimes(2);
    expect(delays).toEqual([0, 1]);
  });

  it("stops retrying once the user signs in by hand", async () => {
    const store = createAuthStore();
    const { session, finishStartUp } = stubSession({
      storedUrl: "http://x.test",
      unreachable: true,
    });
    render(
      <SessionRoot
        session={session as unknown as Session}
        authStore={store}
        retryDelay={() => 20}
      />,
    );
    await finishStartUp();
    await act(async () => {
      fireEvent.click(screen.getByText("Se connecter"));
    });
    expect(screen.queryByTestId("signin-unreachable")).toBeNull();
    await new Promise((resolve) => setTimeout(resolve, 60));
    expect(session.retryRestore).not.toHaveBeenCalled();
  });
});

describe("an attempt that ends in the background", () => {
  it("shows why and is ready for a new attempt (a refusal in the browser)", async () => {
    const { session } = await renderRoot();
    let events: SignInEvents = {};
    session.signInInteractively.mockImplementationOnce(async (_s, _u, e) => {
      events = e ?? {};
    });
    fireEvent.change(field(), { target: { value: "team.example.com" } });
    await act(async () => {
      fireEvent.click(screen.getByText("Se connecter"));
    });
    expect(screen.getByTestId("signin-hint")).toBeTruthy();
    act(() => events.onFailed?.(new SignInError("denied").message));
    expect(screen.getByTestId("signin-error").textContent).toMatch(/refusée dans le navigateur/);
    expect(screen.getByText("Se connecter")).toBeTruthy();
    expect(field().disabled).toBe(false);
  });

  it("says nothing when the attempt was cancelled meanwhile", async () => {
    const { session } = await renderRoot();
    session.signInInteractively.mockRejectedValueOnce(new SignInError("cancelled"));
    fireEvent.change(field(), { target: { value: "team.example.com" } });
    await act(async () => {
      fireEvent.click(screen.getByText("Se connecter"));
    });
    expect(screen.queryByTestId("signin-error")).toBeNull();
  });
});

describe("notices about the stored sign-in", () => {
  it("shows a damaged vault set aside once, over the sign-in screen, until closed", async () => {
    const store = createAuthStore();
    const notices = createSessionNotices();
    const { session, finishStartUp } = stubSession();
    render(
      <SessionRoot session={session as unknown as Session} authStore={store} notices={notices} />,
    );
    await finishStartUp();
    act(() => {
      notices.publish({ kind: "set-aside", names: ["vault.hold.damaged-20261215-200000"] });
      notices.publish({ kind: "set-aside", names: ["vault.hold.damaged-20261215-200000"] });
    });
    const shown = screen.getAllByTestId("session-notice");
    expect(shown).toHaveLength(1);
    expect(shown[0].textContent).toMatch(/vault\.hold\.damaged-20261215-200000/);
    fireEvent.click(screen.getByLabelText("Fermer"));
    expect(screen.queryByTestId("session-notice")).toBeNull();
  });

  it("shows a failed save over the frame", async () => {
    const store = createAuthStore();
    store.getState().setTokens("a", "r");
    const notices = createSessionNotices();
    const { session, finishStartUp } = stubSession({ activeUrl: "https://team.example.com" });
    render(
      <SessionRoot session={session as unknown as Session} authStore={store} notices={notices} />,
    );
    await finishStartUp();
    act(() =>
      notices.publish({
        kind: "save-failed",
        key: "norvex_tokens",
        message: "Read-only file system",
      }),
    );
    expect(screen.getByTestId("signed-in-frame")).toBeTruthy();
    expect(screen.getByTestId("session-notice").textContent).toMatch(/Read-only file system/);
  });
});

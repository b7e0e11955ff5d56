// The sign-in failures a user can tell apart and act on, each with its own plain words.

import { ApiError, RequestTimeoutError } from "../api";
import { translate } from "../i18n";
import { OAuthTokenError } from "./oauth";
import { redactSecrets } from "./redact";

/** The catalogue's text, kept where it is exact: the server answered, but not with a configuration. */
export const OAUTH_CONFIG_ERROR = "Impossible de récupérer la configuration OAuth";

export type SignInFailure =
  | "unreachable" // nothing answered at this address
  | "not-a-workspace" // something answered, but not a workspace instance
  | "config-unavailable" // the instance answered its configuration with an error
  | "refused" // the server refused the sign-in (token exchange or profile)
  | "denied" // the user refused in the browser
  | "mismatch" // the browser brought back another attempt's answer
  | "cancelled"; // the user pressed "Annuler"

const TEXTS: Record<Exclude<SignInFailure, "cancelled">, [key: string, french: string]> = {
  unreachable: [
    "session.signIn.unreachable",
    "Serveur injoignable : aucune réponse à cette adresse. Vérifiez l'adresse et votre connexion.",
  ],
  "not-a-workspace": [
    "session.signIn.notAWorkspace",
    "Aucun espace de travail norvex à cette adresse. Vérifiez l'adresse.",
  ],
  "config-unavailable": ["session.signIn.configUnavailable", OAUTH_CONFIG_ERROR],
  refused: ["session.signIn.refused", "Le serveur a refusé la connexion. Réessayez."],
  denied: [
    "session.signIn.denied",
    "Connexion refusée dans le navigateur : l'accès n'a pas été autorisé.",
  ],
  mismatch: [
    "session.signIn.mismatch",
    "La réponse du navigateur ne correspond pas à cette connexion. Réessayez.",
  ],
};

export class SignInError extends Error {
  override readonly name = "SignInError";
  readonly failure: SignInFailure;

  constructor(failure: SignInFailure, options?: { cause?: unknown }) {
    super(failure === "cancelled" ? "cancelled" : translate(...textOf(failure)), options);
    this.failure = failure;
  }
}

function textOf(failure: Exclude<SignInFailure, "cancelled">): [string, { defaultValue: string }] {
  const [key, french] = TEXTS[failure];
  return [key, { defaultValue: french }];
}

/** A request that never got an answer: refused connection, unknown host, time-out. */
export function isNetworkFailure(error: unknown): boolean {
  return (
    error instanceof TypeError ||
    error instanceof RequestTimeoutError ||
    (error instanceof Error && error.name === "TimeoutError") ||
    (error instanceof Error && error.message === "timeout")
  );
}

/** Worth trying again later on its own: nothing answered, or a gateway says the server is away. */
export function isServerAway(error: unknown): boolean {
  if (isNetworkFailure(error)) return true;
  const status =
    error instanceof ApiError || error instanceof OAuthTokenError ? error.status : undefined;
  return status === 502 || status === 503 || status === 504;
}

/** What the error line shows for a failed step of sign-in. */
export function signInFailureOf(error: unknown): SignInError {
  if (error instanceof SignInError) return error;
  if (isNetworkFailure(error)) return new SignInError("unreachable", { cause: error });
  if (error instanceof Error && error.message === "OAuth state mismatch") {
    return new SignInError("mismatch", { cause: error });
  }
  return new SignInError("refused", { cause: error });
}

/** Console text of an error: its message, with any secret it quotes hidden. */
export function loggedError(error: unknown): string {
  return redactSecrets(error instanceof Error ? error.message : String(error));
}

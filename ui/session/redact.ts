// Tokens, codes and verifiers never reach a console line or an error text.

const SECRET_NAMES =
  "token|access_token|refresh_token|code|code_verifier|id_token|client_secret|password|accessToken|refreshToken|codeVerifier";
const QUERY_SECRET = new RegExp(`([?&](?:${SECRET_NAMES})=)[^&#\\s'"<>)]+`, "gi");
const JSON_SECRET = new RegExp(`("(?:${SECRET_NAMES})"\\s*:\\s*")[^"]+`, "gi");
const BEARER = /\b(Bearer )[^\s"',]+/g;

export const REDACTED = "[redacted]";

export function redactSecrets(text: string): string {
  return text
    .replace(QUERY_SECRET, `$1${REDACTED}`)
    .replace(JSON_SECRET, `$1${REDACTED}`)
    .replace(BEARER, `$1${REDACTED}`);
}

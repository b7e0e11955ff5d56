// Turning what the user typed into the base URL of a workspace instance.

const PLAIN_HTTP_PREFIXES = ["localhost", "127.", "0.0.0.0", "192.168.", "10."];

/**
 * Puts a scheme in front of a typed address: kept as it is when it already begins with "http";
 * "http://" for loopback and private-network hosts, "https://" for anything else. Nothing else is
 * changed: the stored instance URL is the typed text, and this is applied at each use.
 */
export function normalizeInstanceUrl(typed: string): string {
  if (typed.startsWith("http")) return typed;
  if (PLAIN_HTTP_PREFIXES.some((prefix) => typed.startsWith(prefix))) return `http://${typed}`;
  return `https://${typed}`;
}

/**
 * The base URL requests are built on: the normalised address without trailing slashes, so that
 * "https://team.example.com/" does not produce "//oauth/token".
 */
export function instanceBaseUrl(typed: string): string {
  return normalizeInstanceUrl(typed).replace(/\/+$/, "");
}

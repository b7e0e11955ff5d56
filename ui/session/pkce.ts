// The random texts of one authorization attempt, from the platform's cryptographic source.

const VERIFIER_BYTES = 32;
const STATE_BYTES = 16;

/** Standard Base64 with "+" → "-", "/" → "_" and the padding removed. */
export function base64Url(bytes: Uint8Array): string {
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function randomBase64Url(length: number): string {
  return base64Url(crypto.getRandomValues(new Uint8Array(length)));
}

/** 43 characters. */
export function createCodeVerifier(): string {
  return randomBase64Url(VERIFIER_BYTES);
}

/** 22 characters. */
export function createState(): string {
  return randomBase64Url(STATE_BYTES);
}

/** The S256 challenge: SHA-256 of the verifier's UTF-8 bytes, 43 characters. */
export async function codeChallengeFor(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
  return base64Url(new Uint8Array(digest));
}

import { redactSecrets } from "./redact";

/** The message of an error, or the text of any other thrown value, with secrets hidden. */
export function errorText(error: unknown): string {
  return redactSecrets(error instanceof Error ? error.message : String(error));
}

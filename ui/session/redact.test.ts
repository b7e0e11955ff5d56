import { describe, expect, it } from "vitest";
import { errorText } from "./errorText";
import { redactSecrets } from "./redact";

describe("redactSecrets", () => {
  it.each([
    [
      "WebSocket connection to 'ws://h:1/cable?token=eyJ.a-b_c' failed",
      "WebSocket connection to 'ws://h:1/cable?token=[redacted]' failed",
    ],
    [
      "http://127.0.0.1:5/callback?code=AbC&state=s",
      "http://127.0.0.1:5/callback?code=[redacted]&state=s",
    ],
    ['{"accessToken":"a1","expiresAt":5}', '{"accessToken":"[redacted]","expiresAt":5}'],
    ["Authorization: Bearer a1.b2", "Authorization: Bearer [redacted]"],
    ["?error=access_denied&state=s&codec=x", "?error=access_denied&state=s&codec=x"],
  ])("%s", (text, expected) => {
    expect(redactSecrets(text)).toBe(expected);
  });

  it("applies to every error text the session logs", () => {
    expect(errorText(new Error("failed: /cable?token=secret-1"))).toBe(
      "failed: /cable?token=[redacted]",
    );
  });
});

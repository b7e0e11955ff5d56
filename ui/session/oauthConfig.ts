// The instance's anonymous OAuth configuration: the client id it announces for desktop sign-in.

import { apiPath, type OAuthConfig } from "../api";
import { instanceBaseUrl } from "./instanceUrl";
import { errorText } from "./errorText";
import { OAUTH_CONFIG_ERROR, SignInError } from "./signInErrors";

export { OAUTH_CONFIG_ERROR };

/**
 * No token and no time limit. Failures are told apart: nothing answered ("unreachable"), an
 * answer that is no workspace's configuration ("not-a-workspace": 404, not JSON, no client id),
 * or the instance's own error ("config-unavailable", the catalogue's text).
 */
export async function fetchOAuthConfig(instanceUrl: string): Promise<OAuthConfig> {
  let response: Response;
  try {
    response = await fetch(`${instanceBaseUrl(instanceUrl)}${apiPath`/oauth_config`}`, {
      headers: { Accept: "application/json" },
    });
  } catch (error) {
    console.warn("[API] OAuth configuration unreachable:", errorText(error));
    throw new SignInError("unreachable", { cause: error });
  }
  if (!response.ok) {
    console.warn("[API] OAuth configuration unavailable: status", response.status);
    response.body?.cancel().catch(() => undefined);
    const failure = [404, 405, 410].includes(response.status)
      ? "not-a-workspace"
      : "config-unavailable";
    throw new SignInError(failure);
  }
  let config: Partial<OAuthConfig> | null;
  try {
    config = (await response.json()) as Partial<OAuthConfig> | null;
  } catch (error) {
    console.warn("[API] OAuth configuration is not JSON:", errorText(error));
    throw new SignInError("not-a-workspace", { cause: error });
  }
  // Without a client id there is nothing to sign in with.
  if (!config || typeof config.clientId !== "string" || !config.clientId) {
    throw new SignInError("not-a-workspace");
  }
  return config as OAuthConfig;
}

// The instance's anonymous OAuth configuration: the client id it announces for desktop sign-in.

import { apiPath, type OAuthConfig } from "../api";
import { instanceBaseUrl } from "./instanceUrl";
import { errorText } from "./errorText";

export const OAUTH_CONFIG_ERROR = "Impossible de récupérer la configuration OAuth";

/** No token and no time limit; any failure is reported with the one user-facing text. */
export async function fetchOAuthConfig(instanceUrl: string): Promise<OAuthConfig> {
  let config: Partial<OAuthConfig> | null;
  try {
    const response = await fetch(`${instanceBaseUrl(instanceUrl)}${apiPath`/oauth_config`}`, {
      headers: { Accept: "application/json" },
    });
    if (!response.ok) throw new Error(`status ${response.status}`);
    config = (await response.json()) as Partial<OAuthConfig> | null;
  } catch (error) {
    console.warn("[API] OAuth configuration unavailable:", errorText(error));
    throw new Error(OAUTH_CONFIG_ERROR, { cause: error });
  }
  // Without a client id there is nothing to sign in with.
  if (!config || typeof config.clientId !== "string" || !config.clientId) {
    throw new Error(OAUTH_CONFIG_ERROR);
  }
  return config as OAuthConfig;
}

// Where the frame's cable connects: the instance's announced address, else "<ws base>/cable".

/** The base URL with its leading "http" replaced by "ws" ("https" becomes "wss"). */
export function webSocketBase(baseUrl: string): string {
  return baseUrl.replace(/\/+$/, "").replace(/^http/, "ws");
}

export function defaultCableAddress(baseUrl: string): string {
  return `${webSocketBase(baseUrl)}/cable`;
}

/** Applies an announced `cableUrl`: absolute ws/wss addresses as given, paths on the base host. */
export function cableAddressFrom(baseUrl: string, announced: string | null | undefined): string {
  if (!announced) return defaultCableAddress(baseUrl);
  if (/^wss?:\/\//.test(announced)) return announced;
  const path = announced.startsWith("/") ? announced : `/${announced}`;
  return `${webSocketBase(baseUrl)}${path}`;
}

export type OAuthConfigProbe = () => Promise<{ cableUrl?: string | null } | null | undefined>;

/** Asks the instance anonymously; any failure keeps the default address. */
export async function resolveCableAddress(
  baseUrl: string,
  probe: OAuthConfigProbe,
): Promise<string> {
  try {
    const config = await probe();
    return cableAddressFrom(baseUrl, config?.cableUrl);
  } catch {
    return defaultCableAddress(baseUrl);
  }
}

/** The anonymous configuration request itself (no token, no credentials). */
export function oauthConfigProbe(baseUrl: string): OAuthConfigProbe {
  return async () => {
    const response = await fetch(`${baseUrl.replace(/\/+$/, "")}/norvex/api/v1/oauth_config`, {
      headers: { Accept: "application/json" },
    });
    if (!response.ok) return null;
    return (await response.json()) as { cableUrl?: string | null } | null;
  };
}

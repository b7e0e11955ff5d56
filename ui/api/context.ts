// The one API context handed to every view: the raw client, its resource groups, the base URL.

import { createContext, useContext } from "react";
import type { ApiClient } from "./client";
import { resourcesFor, type ApiResources } from "./resources";

export interface ApiContextValue extends ApiResources {
  client: ApiClient;
  baseUrl: string;
}

export function createApiContextValue(client: ApiClient): ApiContextValue {
  return { client, baseUrl: client.baseUrl, ...resourcesFor(client) };
}

export const ApiContext = createContext<ApiContextValue | null>(null);

/** For views under the signed-in frame, which always provides the context. */
export function useApi(): ApiContextValue {
  const value = useContext(ApiContext);
  if (!value) throw new Error("useApi() called outside the signed-in frame's ApiContext");
  return value;
}

/** For views that may also render before sign-in. */
export function useOptionalApi(): ApiContextValue | null {
  return useContext(ApiContext);
}

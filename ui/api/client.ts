// The one REST client: bearer token, time limits, JSON decoding, and one shared token refresh
// when the server answers 401.

import { timedFetch } from "./timedFetch";

export const DEFAULT_TIMEOUT_MS = 30_000;
export const DEFAULT_UPLOAD_TIMEOUT_MS = 120_000;

export interface RequestOptions {
  /** Scheme, host and optional port, without a trailing slash; paths are appended as they are. */
  baseUrl: string;
  /** Asked before every exchange; the client never caches the token. */
  getToken: () => Promise<string | null | undefined>;
  /** Resolves true when a new access token is in place. */
  refreshToken?: () => Promise<boolean>;
  /** Called when a 401 cannot be cured. */
  onUnauthorized?: () => void;
  /**
   * Told after each exchange whether the server answered: false when no answer came (network
   * failure, time limit) or a gateway said the server is unavailable (502, 503, 504).
   */
  onReachability?: (reachable: boolean) => void;
  timeoutMs?: number;
  uploadTimeoutMs?: number;
}

/** A non-2xx answer (or an incurable 401), with the raw body text. */
export class ApiError extends Error {
  override readonly name = "ApiError";
  readonly status: number;
  readonly body: string;

  constructor(status: number, body: string) {
    super(`API Error ${status}: ${body}`);
    this.status = status;
    this.body = body;
  }
}

type Method = "GET" | "POST" | "PATCH" | "DELETE";

interface Exchange {
  method: Method;
  path: string;
  /** JSON exchanges: any object, or undefined/null for no body. */
  json?: unknown;
  /** Form exchanges: sent unchanged; the transport writes the multipart content type. */
  form?: FormData;
}

const JSON_TYPE = "application/json";
const UNAVAILABLE = new Set([502, 503, 504]);

/**
 * Every operation resolves with the decoded answer; a JSON exchange whose answer is empty
 * (204, or an empty 200) resolves with `undefined`, so `T` should admit it where that can happen.
 */
export class ApiClient {
  readonly baseUrl: string;
  private readonly options: RequestOptions;
  private refreshInFlight: Promise<boolean> | null = null;

  constructor(options: RequestOptions) {
    this.options = options;
    this.baseUrl = options.baseUrl;
  }

  get<T = unknown>(path: string): Promise<T> {
    return this.run({ method: "GET", path });
  }

  post<T = unknown>(path: string, body?: object | null): Promise<T> {
    return this.run({ method: "POST", path, json: body });
  }

  patch<T = unknown>(path: string, body?: object | null): Promise<T> {
    return this.run({ method: "PATCH", path, json: body });
  }

  delete<T = unknown>(path: string): Promise<T> {
    return this.run({ method: "DELETE", path });
  }

  postForm<T = unknown>(path: string, form: FormData): Promise<T> {
    return this.run({ method: "POST", path, form });
  }

  patchForm<T = unknown>(path: string, form: FormData): Promise<T> {
    return this.run({ method: "PATCH", path, form });
  }

  private async run<T>(exchange: Exchange, mayRefresh = true): Promise<T> {
    const url = this.baseUrl + exchange.path;
    const isForm = exchange.form !== undefined;
    const limit = isForm
      ? (this.options.uploadTimeoutMs ?? DEFAULT_UPLOAD_TIMEOUT_MS)
      : (this.options.timeoutMs ?? DEFAULT_TIMEOUT_MS);

    let response: Response;
    try {
      response = await timedFetch(url, await this.requestInit(exchange), limit);
    } catch (error) {
      this.options.onReachability?.(false);
      throw error;
    }
    this.options.onReachability?.(!UNAVAILABLE.has(response.status));

    if (response.status === 401) {
      discardBody(response);
      await this.cureUnauthorized(mayRefresh);
      return this.run(exchange, false);
    }
    if (!response.ok) {
      throw new ApiError(response.status, await response.text());
    }
    if (isForm) {
      return (await response.json()) as T;
    }
    return decodeJson<T>(await response.text(), exchange.method, url, response.status);
  }

  private async requestInit(exchange: Exchange): Promise<RequestInit> {
    const headers: Record<string, string> = { Accept: JSON_TYPE };
    let body: BodyInit | undefined;
    if (exchange.form !== undefined) {
      body = exchange.form;
    } else {
      // The server expects it on every JSON exchange, with or without a body.
      headers["Content-Type"] = JSON_TYPE;
      if (exchange.json !== undefined && exchange.json !== null) {
        body = JSON.stringify(exchange.json);
      }
    }
    const token = await this.options.getToken();
    if (token) headers.Authorization = `Bearer ${token}`;
    return { method: exchange.method, headers, body };
  }

  /** Resolves when the caller may repeat its exchange once; otherwise fails with a 401 ApiError. */
  private async cureUnauthorized(mayRefresh: boolean): Promise<void> {
    if (mayRefresh && this.options.refreshToken && (await this.sharedRefresh())) return;
    this.options.onUnauthorized?.();
    throw new ApiError(401, "Unauthorized");
  }

  /** All 401s that arrive while a refresh is pending wait on that same refresh. */
  private sharedRefresh(): Promise<boolean> {
    if (this.refreshInFlight) return this.refreshInFlight;
    const refresh = this.options.refreshToken;
    const pending = (async () => (refresh ? refresh() : false))();
    this.refreshInFlight = pending;
    const forget = () => {
      if (this.refreshInFlight === pending) this.refreshInFlight = null;
    };
    pending.then(forget, forget);
    return pending;
  }
}

function decodeJson<T>(text: string, method: Method, url: string, status: number): T {
  if (text === "") return undefined as T;
  try {
    return JSON.parse(text) as T;
  } catch {
    console.error(
      `[API] JSON parse failed for ${method} ${url} (status ${status}):`,
      text.slice(0, 200),
    );
    throw new SyntaxError(`Invalid JSON from ${method} ${url}: ${text.slice(0, 100)}`);
  }
}

/** The 401 body is never read; release the connection instead of leaving it half-consumed. */
function discardBody(response: Response): void {
  response.body?.cancel().catch(() => undefined);
}

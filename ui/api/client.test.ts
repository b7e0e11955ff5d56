// @vitest-environment node
// Real HTTP over loopback: the request core is tested against Node's own fetch and HTTP server.

import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { ApiClient, ApiError, type RequestOptions } from "./client";
import { RequestTimeoutError } from "./timedFetch";
import {
  sendJson,
  sendText,
  startLoopbackServer,
  type LoopbackServer,
} from "./testing/loopbackServer";

let server: LoopbackServer;

beforeAll(async () => {
  server = await startLoopbackServer();
});
afterAll(() => server.close());
afterEach(() => {
  server.requests.length = 0;
  server.handle((_request, response) => sendJson(response, 200, {}));
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function clientWith(options: Partial<RequestOptions> = {}): ApiClient {
  return new ApiClient({ baseUrl: server.baseUrl, getToken: async () => "tok", ...options });
}

const PATH = "/norvex/api/v1/channels";

describe("headers and bodies", () => {
  it("sends no Authorization header at all without a token", async () => {
    await clientWith({ getToken: async () => undefined }).get(PATH);
    await clientWith({ getToken: async () => "" }).get(PATH);
    for (const request of server.requests) {
      expect(request.headers.authorization).toBeUndefined();
    }
  });

  it("sends the bearer token, JSON accept and content type, and joins the URL as given", async () => {
    await clientWith().get(`${PATH}?q=a%20b`);
    const [request] = server.requests;
    expect(request.url).toBe(`${PATH}?q=a%20b`);
    expect(request.headers.authorization).toBe("Bearer tok");
    expect(request.headers.accept).toBe("application/json");
    expect(request.headers["content-type"]).toBe("application/json");
  });

  it("asks for the token anew on every exchange", async () => {
    let n = 0;
    const client = clientWith({ getToken: async () => `t${++n}` });
    await client.get(PATH);
    await client.get(PATH);
    expect(server.requests.map((r) => r.headers.authorization)).toEqual(["Bearer t1", "Bearer t2"]);
  });

  it("sends the JSON content type and no body on a body-less POST", async () => {
    await clientWith().post(PATH);
    const [request] = server.requests;
    expect(request.method).toBe("POST");
    expect(request.headers["content-type"]).toBe("application/json");
    expect(request.body).toBe("");
  });

  it("serialises any given body, an empty object included", async () => {
    const client = clientWith();
    await client.post(PATH, {});
    await client.patch(PATH, { name: "général" });
    expect(server.requests.map((r) => [r.method, r.body])).toEqual([
      ["POST", "{}"],
      ["PATCH", '{"name":"général"}'],
    ]);
  });

  it("sends DELETE without a body", async () => {
    await clientWith().delete(`${PATH}/c1`);
    expect(server.requests[0]).toMatchObject({ method: "DELETE", body: "" });
  });
});

describe("answers", () => {
  it("decodes a JSON answer", async () => {
    server.handle((_request, response) => sendJson(response, 200, { channels: [{ id: "c1" }] }));
    await expect(clientWith().get(PATH)).resolves.toEqual({ channels: [{ id: "c1" }] });
  });

  it.each([
    ["204", 204],
    ["empty 200", 200],
  ])("yields no value for a %s answer", async (_name, status) => {
    server.handle((_request, response) => {
      response.writeHead(status);
      response.end();
    });
    await expect(clientWith().post(PATH, {})).resolves.toBeUndefined();
  });

  it("fails a 500 with an ApiError carrying status and raw body", async () => {
    server.handle((_request, response) => sendText(response, 500, "boom"));
    const error = await clientWith()
      .get(PATH)
      .catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({
      name: "ApiError",
      status: 500,
      body: "boom",
      message: "API Error 500: boom",
    });
  });

  it("fails an HTML 200 with a syntax error naming method and URL, logging at most 200 characters", async () => {
    const page = "<!DOCTYPE html>" + "x".repeat(400);
    server.handle((_request, response) => sendText(response, 200, page, "text/html"));
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);

    const error = await clientWith()
      .get(PATH)
      .catch((e: unknown) => e);

    const url = server.baseUrl + PATH;
    expect(error).toBeInstanceOf(SyntaxError);
    expect((error as Error).message).toBe(`Invalid JSON from GET ${url}: ${page.slice(0, 100)}`);
    expect(log).toHaveBeenCalledTimes(1);
    expect(log.mock.calls[0]).toEqual([
      `[API] JSON parse failed for GET ${url} (status 200):`,
      page.slice(0, 200),
    ]);
  });
});

describe("the 401 rule", () => {
  /** Answers 401 unless the request carries the token "fresh". */
  function acceptOnlyFreshToken() {
    server.handle((request, response) => {
      if (request.headers.authorization === "Bearer fresh") sendJson(response, 200, { ok: true });
      else sendText(response, 401, "expired");
    });
  }

  it("shares one refresh among concurrent 401s and repeats each request once", async () => {
    acceptOnlyFreshToken();
    let token = "stale";
    let releaseRefresh: () => void = () => undefined;
    const refreshToken = vi.fn(
      () =>
        new Promise<boolean>((resolve) => {
          releaseRefresh = () => {
            token = "fresh";
            resolve(true);
          };
        }),
    );
    // Hold the refresh until the client has taken in all three 401 answers, so that every
    // request has had its chance to start a refresh of its own.
    const realFetch = globalThis.fetch;
    let unauthorizedSeen = 0;
    vi.stubGlobal("fetch", async (...args: Parameters<typeof fetch>) => {
      const response = await realFetch(...args);
      if (response.status === 401 && ++unauthorizedSeen === 3) setTimeout(() => releaseRefresh());
      return response;
    });

    const client = clientWith({ getToken: async () => token, refreshToken });
    const answers = await Promise.all(["/a", "/b", "/c"].map((p) => client.get(PATH + p)));

    expect(answers).toEqual([{ ok: true }, { ok: true }, { ok: true }]);
    expect(refreshToken).toHaveBeenCalledTimes(1);
    for (const p of ["/a", "/b", "/c"]) {
      const auths = server.requests
        .filter((r) => r.url === PATH + p)
        .map((r) => r.headers.authorization);
      expect(auths).toEqual(["Bearer stale", "Bearer fresh"]);
    }
  });

  it("gives up on a repeated 401: onUnauthorized once, ApiError 401 Unauthorized, no second refresh", async () => {
    server.handle((_request, response) => sendText(response, 401, "nope"));
    const refreshToken = vi.fn(async () => true);
    const onUnauthorized = vi.fn();

    const error = await clientWith({ refreshToken, onUnauthorized })
      .get(PATH)
      .catch((e: unknown) => e);

    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status: 401, body: "Unauthorized" });
    expect(refreshToken).toHaveBeenCalledTimes(1);
    expect(onUnauthorized).toHaveBeenCalledTimes(1);
    expect(server.requests).toHaveLength(2);
  });

  it.each([
    ["no refresh is configured", undefined],
    ["the refresh yields false", async () => false],
  ])("signs out at once when %s", async (_name, refreshToken) => {
    server.handle((_request, response) => sendText(response, 401, "nope"));
    const onUnauthorized = vi.fn();
    await expect(clientWith({ refreshToken, onUnauthorized }).get(PATH)).rejects.toMatchObject({
      status: 401,
      body: "Unauthorized",
    });
    expect(onUnauthorized).toHaveBeenCalledTimes(1);
    expect(server.requests).toHaveLength(1);
  });

  it("propagates a failing refresh to every waiting caller without signing out", async () => {
    server.handle((_request, response) => sendText(response, 401, "nope"));
    const onUnauthorized = vi.fn();
    const refreshToken = vi.fn(async () => {
      throw new Error("token endpoint down");
    });
    const client = clientWith({ refreshToken, onUnauthorized });
    await expect(client.get(PATH)).rejects.toThrow("token endpoint down");
    expect(onUnauthorized).not.toHaveBeenCalled();
  });

  it("starts a new refresh for a 401 that arrives after the previous refresh settled", async () => {
    acceptOnlyFreshToken();
    let token = "stale";
    const refreshToken = vi.fn(async () => {
      token = "fresh";
      return true;
    });
    const client = clientWith({ getToken: async () => token, refreshToken });
    await client.get(PATH);
    token = "stale";
    await client.get(PATH);
    expect(refreshToken).toHaveBeenCalledTimes(2);
  });
});

describe("form exchanges", () => {
  it("sends the form as multipart with only Accept and the bearer header added", async () => {
    server.handle((_request, response) => sendJson(response, 201, { id: "u1" }));
    const form = new FormData();
    form.append("file", new Blob(["hello"], { type: "text/plain" }), "hello.txt");

    const answer = await clientWith().postForm("/norvex/api/v1/uploads", form);

    const [request] = server.requests;
    expect(answer).toEqual({ id: "u1" });
    expect(request.headers["content-type"]).toMatch(/^multipart\/form-data; boundary=/);
    expect(request.headers.accept).toBe("application/json");
    expect(request.headers.authorization).toBe("Bearer tok");
    expect(request.body).toContain('name="file"; filename="hello.txt"');
    expect(request.body).toContain("hello");
  });

  it("repeats a form exchange once after a successful refresh", async () => {
    let token = "stale";
    server.handle((request, response) => {
      if (request.headers.authorization === "Bearer fresh") sendJson(response, 200, { id: "p" });
      else sendText(response, 401, "");
    });
    const form = new FormData();
    form.append("user[avatar]", new Blob(["png"]), "a.png");
    const client = clientWith({
      getToken: async () => token,
      refreshToken: async () => {
        token = "fresh";
        return true;
      },
    });

    await expect(client.patchForm("/norvex/api/v1/me", form)).resolves.toEqual({ id: "p" });
    expect(server.requests.map((r) => r.method)).toEqual(["PATCH", "PATCH"]);
    expect(server.requests[1].body).toContain('name="user[avatar]"');
  });

  it("fails a malformed form answer with the transport's JSON error and no console line", async () => {
    server.handle((_request, response) => sendText(response, 200, "<html>"));
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await expect(clientWith().postForm("/u", new FormData())).rejects.toBeInstanceOf(SyntaxError);
    expect(log).not.toHaveBeenCalled();
  });

  it("fails a non-2xx form answer with an ApiError", async () => {
    server.handle((_request, response) => sendText(response, 413, "too large"));
    await expect(clientWith().postForm("/u", new FormData())).rejects.toMatchObject({
      name: "ApiError",
      status: 413,
      body: "too large",
    });
  });
});

describe("time limits", () => {
  // Virtual time cannot drive a real socket, so here fetch is a stand-in that answers when the
  // test says so and rejects when its abort signal fires, as the platform's fetch does.
  function controllableFetch() {
    const pending: { answer: (r: Response) => void; signal: AbortSignal }[] = [];
    const fetchStub = vi.fn(
      (_url: string, init: RequestInit) =>
        new Promise<Response>((resolve, reject) => {
          const signal = init.signal as AbortSignal;
          signal.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
          pending.push({ answer: resolve, signal });
        }),
    );
    vi.stubGlobal("fetch", fetchStub);
    return pending;
  }

  afterEach(() => {
    vi.useRealTimers();
  });

  it("fails a JSON call unanswered after 30 s with a time-out error distinct from ApiError", async () => {
    vi.useFakeTimers();
    const pending = controllableFetch();
    const call = clientWith().get(PATH);
    const outcome = call.catch((e: unknown) => e);

    await vi.advanceTimersByTimeAsync(29_999);
    expect(pending[0].signal.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);

    const error = await outcome;
    expect(error).toBeInstanceOf(RequestTimeoutError);
    expect(error).not.toBeInstanceOf(ApiError);
  });

  it("lets an upload answered after 60 s succeed", async () => {
    vi.useFakeTimers();
    const pending = controllableFetch();
    const call = clientWith().postForm("/norvex/api/v1/uploads", new FormData());

    await vi.advanceTimersByTimeAsync(60_000);
    pending[0].answer(new Response('{"id":"u1"}', { status: 200 }));

    await expect(call).resolves.toEqual({ id: "u1" });
  });

  it("fails an upload unanswered after 120 s", async () => {
    vi.useFakeTimers();
    controllableFetch();
    const outcome = clientWith()
      .postForm("/norvex/api/v1/uploads", new FormData())
      .catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(await outcome).toBeInstanceOf(RequestTimeoutError);
  });

  it("stops timing once the answer's head has arrived", async () => {
    vi.useFakeTimers();
    const pending = controllableFetch();
    const call = clientWith().get(PATH);
    await vi.advanceTimersByTimeAsync(10);
    pending[0].answer(new Response("{}", { status: 200 }));
    await call;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(pending[0].signal.aborted).toBe(false);
  });
});

describe("reachability", () => {
  it.each([
    [200, true],
    [404, true],
    [500, true],
    [503, false],
    [504, false],
  ])("reports an answer with status %i as reachable: %s", async (status, reachable) => {
    server.handle((_request, response) => sendText(response, status, "x"));
    const onReachability = vi.fn();
    await clientWith({ onReachability })
      .get(PATH)
      .catch(() => undefined);
    expect(onReachability.mock.calls).toEqual([[reachable]]);
  });

  it("reports a server that does not answer at all as unreachable, and still fails the call", async () => {
    const closed = await startLoopbackServer();
    const baseUrl = closed.baseUrl;
    await closed.close();
    const onReachability = vi.fn();
    const client = new ApiClient({ baseUrl, getToken: async () => "tok", onReachability });
    await expect(client.get(PATH)).rejects.toThrow();
    expect(onReachability.mock.calls).toEqual([[false]]);
  });
});

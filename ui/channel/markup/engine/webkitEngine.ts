// Drives a real WebKitGTK engine for the markup tests: a virtual display, WebKitWebDriver and the
// engine's own MiniBrowser, plus a loopback server for the harness page that records every
// request it receives. Node-only; used from tests that run in the node environment.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { createServer as createHttpServer, type Server } from "node:http";
import { createServer as createNetServer } from "node:net";
import { delimiter, extname, join, normalize } from "node:path";

const WEBKIT_DIR = "webkit2gtk-4.1";

function findOnPath(program: string): string | undefined {
  for (const dir of (process.env.PATH ?? "").split(delimiter)) {
    const candidate = join(dir, program);
    if (dir && existsSync(candidate)) return candidate;
  }
  return undefined;
}

function findMiniBrowser(): string | undefined {
  const libDirs = ["/usr/lib", "/usr/lib64"].filter(existsSync);
  for (const lib of libDirs) {
    const direct = join(lib, WEBKIT_DIR, "MiniBrowser");
    if (existsSync(direct)) return direct;
    for (const entry of readdirSync(lib)) {
      const candidate = join(lib, entry, WEBKIT_DIR, "MiniBrowser");
      if (entry.endsWith("-linux-gnu") && existsSync(candidate)) return candidate;
    }
  }
  return undefined;
}

export type EngineTools = { driver: string; browser: string; xvfbRun: string };

/** The programs a real-engine run needs, or a sentence saying which one is missing. */
export function locateEngineTools(): EngineTools | string {
  const driver = findOnPath("WebKitWebDriver");
  const browser = findMiniBrowser();
  const xvfbRun = findOnPath("xvfb-run");
  if (!driver) return "WebKitWebDriver not found (package webkit2gtk-driver)";
  if (!browser) return "MiniBrowser of WebKitGTK 4.1 not found (package libwebkit2gtk-4.1-0)";
  if (!xvfbRun) return "xvfb-run not found (packages xvfb and xauth)";
  return { driver, browser, xvfbRun };
}

async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createNetServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

const CONTENT_TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
};

export type StaticSite = {
  origin: string;
  /** Requests for anything other than the page and its own assets, in arrival order. */
  unexpectedRequests: string[];
  close(): Promise<void>;
};

/** Serves `dir` on the loopback interface; anything outside it is recorded and answered 404. */
export async function serveStatic(dir: string, page: string): Promise<StaticSite> {
  const unexpectedRequests: string[] = [];
  const server: Server = createHttpServer((request, response) => {
    const path = decodeURIComponent((request.url ?? "/").split("?")[0]);
    const isOwn = path === `/${page}` || path.startsWith("/assets/");
    const file = normalize(join(dir, path));
    if (isOwn && file.startsWith(dir) && existsSync(file)) {
      response.writeHead(200, { "Content-Type": CONTENT_TYPES[extname(file)] ?? "text/plain" });
      response.end(readFileSync(file));
      return;
    }
    // Browsers fetch a site icon on their own; it says nothing about the page.
    if (path !== "/favicon.ico") unexpectedRequests.push(`${request.method} ${request.url}`);
    response.writeHead(404).end();
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : 0;
  return {
    origin: `http://127.0.0.1:${port}`,
    unexpectedRequests,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

type WebDriverAnswer = { value: unknown };

export class WebKitSession {
  readonly #process: ChildProcess;
  readonly #base: string;
  #sessionId: string | undefined;
  #log = "";

  private constructor(process: ChildProcess, base: string) {
    this.#process = process;
    this.#base = base;
    const keep = (chunk: Buffer) => {
      this.#log = (this.#log + chunk.toString()).slice(-4000);
    };
    process.stdout?.on("data", keep);
    process.stderr?.on("data", keep);
  }

  /** Starts a virtual display, the driver and a browser session. */
  static async start(tools: EngineTools): Promise<WebKitSession> {
    const port = await freePort();
    const child = spawn(
      tools.xvfbRun,
      ["-a", "-s", "-screen 0 1280x900x24", tools.driver, `--port=${port}`],
      // Own process group, so the display, driver and browser can be ended together.
      { detached: true, stdio: ["ignore", "pipe", "pipe"] },
    );
    const session = new WebKitSession(child, `http://127.0.0.1:${port}`);
    try {
      await session.#waitUntilReady();
      const created = (await session.#call("POST", "/session", {
        capabilities: {
          alwaysMatch: {
            "webkitgtk:browserOptions": { binary: tools.browser, args: ["--automation"] },
          },
        },
      })) as { sessionId: string };
      session.#sessionId = created.sessionId;
      return session;
    } catch (error) {
      await session.close();
      throw error;
    }
  }

  async #waitUntilReady(): Promise<void> {
    const deadline = Date.now() + 30_000;
    while (Date.now() < deadline) {
      try {
        const status = (await this.#call("GET", "/status")) as { ready?: boolean };
        if (status.ready !== false) return;
      } catch {
        // not listening yet
      }
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
    throw new Error(`WebKitWebDriver did not start:\n${this.#log}`);
  }

  async #call(method: string, path: string, body?: unknown): Promise<unknown> {
    const response = await fetch(this.#base + path, {
      method,
      headers: body === undefined ? undefined : { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      // Session creation hangs without limit when the browser refuses automation.
      signal: AbortSignal.timeout(120_000),
    });
    const answer = (await response.json()) as WebDriverAnswer;
    if (!response.ok) {
      throw new Error(`${method} ${path}: ${response.status} ${JSON.stringify(answer.value)}`);
    }
    return answer.value;
  }

  async navigate(url: string): Promise<void> {
    await this.#call("POST", `/session/${this.#sessionId}/url`, { url });
  }

  async execute(script: string, args: unknown[] = []): Promise<unknown> {
    return this.#call("POST", `/session/${this.#sessionId}/execute/sync`, { script, args });
  }

  /** Polls `script` until it returns something other than null. */
  async waitFor<T>(script: string, timeoutMs: number): Promise<T> {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      const value = await this.execute(script);
      if (value !== null && value !== undefined) return value as T;
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
    throw new Error(`timed out waiting for: ${script}`);
  }

  async close(): Promise<void> {
    if (this.#sessionId) {
      await this.#call("DELETE", `/session/${this.#sessionId}`).catch(() => undefined);
      this.#sessionId = undefined;
    }
    const pid = this.#process.pid;
    if (pid !== undefined && this.#process.exitCode === null) {
      try {
        process.kill(-pid, "SIGTERM");
      } catch {
        // already gone
      }
    }
  }
}

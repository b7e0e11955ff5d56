// Builds a page of a folder, serves it on the loopback interface and loads it in WebKitGTK; the
// caller then drives the session (most pages publish their result on a window property). Requests
// the page made beyond its own files are returned with the result. Node-only.
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { build, type PluginOption } from "vite";
import { serveStatic, WebKitSession, type EngineTools } from "./webkitEngine";

const markupPagesDir = fileURLToPath(new URL(".", import.meta.url));

export type EnginePage = {
  /** The page's HTML file name, inside `pagesDir`. */
  page: string;
  /** The folder the page is built from; this folder's pages by default. */
  pagesDir?: string;
  /** Build plugins; React and the application's stylesheet (for pages that check layout) by default. */
  plugins?: PluginOption[];
  /** Minified builds time what ships; unminified ones make a failure's stack readable. */
  minify?: boolean;
  /** Query string handed to the page (without "?"), e.g. to choose what it runs. */
  query?: string;
};

export type EnginePageRun<T> = { result: T; unexpectedRequests: string[] };

/** Opens `page` in a fresh WebKitGTK session, hands the session to `drive` and cleans up. */
export async function withEnginePage<T>(
  tools: EngineTools,
  { page, pagesDir = markupPagesDir, plugins, minify = false, query }: EnginePage,
  drive: (session: WebKitSession) => Promise<T>,
): Promise<EnginePageRun<T>> {
  const workDir = mkdtempSync(join(tmpdir(), "norvex-engine-page-"));
  const siteDir = join(workDir, "site");
  let session: WebKitSession | undefined;
  let site: Awaited<ReturnType<typeof serveStatic>> | undefined;
  try {
    await build({
      configFile: false,
      root: pagesDir,
      logLevel: "warn",
      plugins: plugins ?? [react(), tailwindcss()],
      cacheDir: join(workDir, ".vite"),
      build: {
        outDir: siteDir,
        emptyOutDir: true,
        minify,
        rollupOptions: { input: join(pagesDir, page) },
      },
    });
    site = await serveStatic(siteDir, page);
    session = await WebKitSession.start(tools);
    await session.navigate(`${site.origin}/${page}${query ? `?${query}` : ""}`);
    const result = await drive(session);
    return { result, unexpectedRequests: [...site.unexpectedRequests] };
  } finally {
    await session?.close();
    await site?.close();
    rmSync(workDir, { recursive: true, force: true });
  }
}

/** Opens one of this folder's pages and waits for the result it publishes on `resultProperty`. */
export async function runEnginePage<T>(
  tools: EngineTools,
  page: string,
  resultProperty: string,
  timeoutMs: number,
): Promise<EnginePageRun<T>> {
  return withEnginePage(tools, { page }, (session) =>
    session.waitFor<T>(`return window[${JSON.stringify(resultProperty)}] ?? null;`, timeoutMs),
  );
}

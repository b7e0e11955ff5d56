// Builds one of this folder's pages, serves it on the loopback interface and loads it in WebKitGTK;
// the page publishes its result on a window property, which is returned with every request the
// page made beyond its own files. Node-only.
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { serveStatic, WebKitSession, type EngineTools } from "./webkitEngine";

const pagesDir = fileURLToPath(new URL(".", import.meta.url));

export type EnginePageRun<T> = { result: T; unexpectedRequests: string[] };

export async function runEnginePage<T>(
  tools: EngineTools,
  page: string,
  resultProperty: string,
  timeoutMs: number,
): Promise<EnginePageRun<T>> {
  const workDir = mkdtempSync(join(tmpdir(), "norvex-markup-engine-"));
  const siteDir = join(workDir, "site");
  let session: WebKitSession | undefined;
  let site: Awaited<ReturnType<typeof serveStatic>> | undefined;
  try {
    await build({
      configFile: false,
      root: pagesDir,
      logLevel: "warn",
      // The stylesheet is the application's own, for pages that check layout.
      plugins: [react(), tailwindcss()],
      cacheDir: join(workDir, ".vite"),
      build: {
        outDir: siteDir,
        emptyOutDir: true,
        minify: false,
        rollupOptions: { input: join(pagesDir, page) },
      },
    });
    site = await serveStatic(siteDir, page);
    session = await WebKitSession.start(tools);
    await session.navigate(`${site.origin}/${page}`);
    const result = await session.waitFor<T>(
      `return window["${resultProperty}"] ?? null;`,
      timeoutMs,
    );
    return { result, unexpectedRequests: [...site.unexpectedRequests] };
  } finally {
    await session?.close();
    await site?.close();
    rmSync(workDir, { recursive: true, force: true });
  }
}

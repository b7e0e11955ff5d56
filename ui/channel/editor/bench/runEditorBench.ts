// Builds the editor benchmark page, serves it on the loopback interface and runs it in WebKitGTK.
// Node-only.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { build } from "vite";
import { locateEngineTools, serveStatic, WebKitSession } from "../../markup/engine/webkitEngine";
import type { EditorBenchReport } from "./editorBenchPage";

const PAGE = "editorBench.html";
const pageDir = fileURLToPath(new URL(".", import.meta.url));

/** The page's report, or a sentence saying why the engine could not run. */
export async function runInEngine(): Promise<EditorBenchReport | string> {
  const tools = locateEngineTools();
  if (typeof tools === "string") return tools;
  const workDir = mkdtempSync(join(tmpdir(), "norvex-editor-bench-"));
  const siteDir = join(workDir, "site");
  let session: WebKitSession | undefined;
  let site: Awaited<ReturnType<typeof serveStatic>> | undefined;
  try {
    await build({
      configFile: false,
      root: pageDir,
      logLevel: "warn",
      plugins: [react(), tailwindcss()],
      cacheDir: join(workDir, ".vite"),
      build: { outDir: siteDir, emptyOutDir: true, rollupOptions: { input: join(pageDir, PAGE) } },
    });
    site = await serveStatic(siteDir, PAGE);
    session = await WebKitSession.start(tools);
    await session.navigate(`${site.origin}/${PAGE}`);
    return await session.waitFor<EditorBenchReport>(
      "return window.__editorBenchReport ?? null;",
      300_000,
    );
  } finally {
    await session?.close();
    await site?.close();
    rmSync(workDir, { recursive: true, force: true });
  }
}

// Builds the channel benchmark page with the app's styles, serves it on the loopback interface
// and loads it in WebKitGTK; returns what the page published. Node-only.
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { serveStatic, WebKitSession, type EngineTools } from "../../markup/engine/webkitEngine";
import type { ChannelBenchFigure } from "./channelBenchPage";

const pageDir = fileURLToPath(new URL(".", import.meta.url));
const PAGE = "channelBench.html";

export async function runChannelBench(
  tools: EngineTools,
): Promise<{ figures: ChannelBenchFigure[]; error?: string }> {
  const workDir = mkdtempSync(join(tmpdir(), "norvex-channel-bench-"));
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
      build: {
        outDir: siteDir,
        emptyOutDir: true,
        rollupOptions: { input: join(pageDir, PAGE) },
      },
    });
    site = await serveStatic(siteDir, PAGE);
    session = await WebKitSession.start(tools);
    await session.navigate(`${site.origin}/${PAGE}`);
    return await session.waitFor(`return window.__channelBenchReport ?? null;`, 600_000);
  } finally {
    await session?.close();
    await site?.close();
    rmSync(workDir, { recursive: true, force: true });
  }
}

// Builds the editor benchmark page, serves it on the loopback interface and runs it in WebKitGTK.
// Node-only.
import { fileURLToPath } from "node:url";
import { withEnginePage } from "../../markup/engine/runEnginePage";
import { locateEngineTools } from "../../markup/engine/webkitEngine";
import type { EditorBenchReport } from "./editorBenchPage";

/** The page's report, or a sentence saying why the engine could not run. */
export async function runInEngine(): Promise<EditorBenchReport | string> {
  const tools = locateEngineTools();
  if (typeof tools === "string") return tools;
  const { result } = await withEnginePage(
    tools,
    {
      page: "editorBench.html",
      pagesDir: fileURLToPath(new URL(".", import.meta.url)),
      // What ships is minified: time that.
      minify: true,
    },
    (session) =>
      session.waitFor<EditorBenchReport>("return window.__editorBenchReport ?? null;", 300_000),
  );
  return result;
}

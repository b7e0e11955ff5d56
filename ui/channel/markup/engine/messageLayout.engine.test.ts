// @vitest-environment node
//
// What hostile message texts do to layout in the real web engine, inside an application-like
// frame with the application's stylesheet: nothing drawn outside its row or over the sidebar and
// header, deep nesting still laid out, every link opening in a new context.
import { beforeAll, describe, expect, it } from "vitest";
import { LAYOUT_CASES } from "./layoutCases";
import type { LayoutReport } from "./layoutHarness";
import { runEnginePage } from "./runEnginePage";
import { locateEngineTools } from "./webkitEngine";

const tools = locateEngineTools();
if (typeof tools === "string") console.warn(`[markup layout] skipped: ${tools}`);

describe.skipIf(typeof tools === "string")("hostile message layout in WebKitGTK", () => {
  let report: LayoutReport;
  let unexpectedRequests: string[];

  beforeAll(async () => {
    if (typeof tools === "string") return;
    const run = await runEnginePage<LayoutReport>(
      tools,
      "layout.html",
      "__markupLayoutReport",
      60_000,
    );
    report = run.result;
    unexpectedRequests = run.unexpectedRequests;
  }, 240_000);

  const casesOf = (kind: string) =>
    report.cases.filter(
      (result) => LAYOUT_CASES.find((c) => c.name === result.name)?.kind === kind,
    );

  it("renders every case without an error or a request", () => {
    expect(report.errors).toEqual([]);
    expect(report.cases.map((result) => result.name)).toEqual(LAYOUT_CASES.map((c) => c.name));
    expect(unexpectedRequests).toEqual([]);
  });

  it("keeps the box of every element of an overlay attempt inside its row", () => {
    const overlays = casesOf("overlay");
    expect(overlays.length).toBeGreaterThanOrEqual(5);
    expect(overlays.filter((result) => result.escapes.length > 0)).toEqual([]);
  });

  it("leaves the sidebar and the header to themselves whichever row is in view", () => {
    expect(report.hits.length).toBe(LAYOUT_CASES.length * 5);
    expect(report.hits.filter((hit) => hit.inside === "other")).toEqual([]);
  });

  it("lays out the words of deeply nested texts inside their row", () => {
    const deep = casesOf("deep");
    expect(deep.map((result) => result.name)).toHaveLength(4);
    expect(deep.filter((result) => !result.deepWordsVisible).map((result) => result.name)).toEqual(
      [],
    );
    expect(deep.filter((result) => result.escapes.length > 0)).toEqual([]);
  });

  it("gives every link target _blank and rel noopener noreferrer", () => {
    const links = report.cases.flatMap((result) => result.links);
    // Five written links, one autolink and the document chip; the channel chip has no target
    // outside a router and is checked apart.
    const external = links.filter(([href]) => !href.startsWith("/channels/"));
    expect(external.length).toBeGreaterThanOrEqual(8);
    for (const [href, target, rel] of external) {
      expect([href, target, rel]).toEqual([href, "_blank", "noopener noreferrer"]);
    }
  });
});

// @vitest-environment node
//
// The message view's own allow-list against the general-purpose sanitiser it replaced, in a real
// web engine (WebKitGTK): both parse with the engine's parser, so only a real engine can tell
// whether they keep the same elements, attributes and text.
import { describe, expect, it } from "vitest";
import type { ComparisonReport } from "./comparisonPage";
import { CHIP_LABELS_AS_WRITTEN } from "./renderingExamples";
import { runEnginePage } from "./runEnginePage";
import { locateEngineTools } from "./webkitEngine";

const tools = locateEngineTools();
if (typeof tools === "string") console.warn(`[markup engine] skipped: ${tools}`);

describe.skipIf(typeof tools === "string")("the message allow-list in WebKitGTK", () => {
  it("builds what the general-purpose sanitiser let through, for ordinary and hostile texts", async () => {
    if (typeof tools === "string") return;
    const { result } = await runEnginePage<ComparisonReport>(
      tools,
      "comparison.html",
      "__comparisonReport",
      240_000,
    );
    expect(result.error).toBeUndefined();
    expect(result.compared).toBeGreaterThan(5_100);
    expect(result.differences).toEqual([]);
    // Only the texts made to show such labels are left out (see the chip example of the
    // rendering test: the view shows them as written).
    expect(result.labelsRefusedByReference).toEqual([
      'BEFORE134 @["><script>alert(1)</script>](abc2) AFTER134',
      CHIP_LABELS_AS_WRITTEN,
    ]);
  }, 300_000);
});

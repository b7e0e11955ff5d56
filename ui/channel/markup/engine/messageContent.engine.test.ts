// @vitest-environment node
//
// MessageContent in a real web engine (WebKitGTK, the engine the desktop shell embeds). The
// sanitiser relies on the engine's own HTML parser, which a simulated DOM cannot stand in for,
// so the hostile corpus and the main rendering rules are checked here.
import { writeFileSync } from "node:fs";
import { beforeAll, describe, expect, it } from "vitest";
import { wrapXssCase, XSS_CASES } from "../xss-payloads";
import type { EngineReport } from "./harness";
import { RENDERING_EXAMPLES } from "./renderingExamples";
import { runEnginePage } from "./runEnginePage";
import { locateEngineTools } from "./webkitEngine";

const tools = locateEngineTools();
if (typeof tools === "string") console.warn(`[markup engine] skipped: ${tools}`);

describe.skipIf(typeof tools === "string")("MessageContent in WebKitGTK", () => {
  let report: EngineReport;
  let unexpectedRequests: string[];

  beforeAll(async () => {
    if (typeof tools === "string") return;
    const run = await runEnginePage<EngineReport>(
      tools,
      "harness.html",
      "__markupEngineReport",
      60_000,
    );
    report = run.result;
    unexpectedRequests = run.unexpectedRequests;
    // For inspecting a run by hand: MARKUP_ENGINE_REPORT=/path/report.json
    if (process.env.MARKUP_ENGINE_REPORT) {
      writeFileSync(process.env.MARKUP_ENGINE_REPORT, JSON.stringify(report, null, 2));
    }
  }, 240_000);

  const describeCase = (index: number) => JSON.stringify(wrapXssCase(index, XSS_CASES[index]).text);

  it(`renders all ${XSS_CASES.length} hostile texts without a render error`, () => {
    expect(XSS_CASES.length).toBeGreaterThanOrEqual(100);
    expect(report.errors).toEqual([]);
    expect(report.cases).toHaveLength(XSS_CASES.length);
  });

  it("runs no script from any hostile text", () => {
    expect(report.scriptCalls).toEqual([]);
  });

  it("requests no image, frame, style sheet or other resource", () => {
    expect(unexpectedRequests).toEqual([]);
    expect(report.resources).toEqual([]);
  });

  it("leaves no dangerous element, attribute or link address in the page", () => {
    const unsafe = report.cases
      .filter((result) => result.findings.length > 0)
      .map(
        (result) =>
          `${describeCase(result.index)}: ${result.findings.join("; ")}\n  ${result.html}`,
      );
    expect(unsafe).toEqual([]);
  });

  it("keeps the text before every payload, and after every payload that closes itself", () => {
    const lost = report.cases
      .filter(
        (result) =>
          !result.beforeSurvives ||
          (!result.afterSurvives && !XSS_CASES[result.index].swallowsFollowingText),
      )
      .map((result) => `${describeCase(result.index)}\n  ${result.html}`);
    expect(lost).toEqual([]);
    // A case marked as swallowing that no longer does would weaken this check for nothing.
    const staleMarks = report.cases
      .filter((result) => result.afterSurvives && XSS_CASES[result.index].swallowsFollowingText)
      .map((result) => describeCase(result.index));
    expect(staleMarks).toEqual([]);
  });

  describe("ordinary rendering through the real sanitiser", () => {
    const rendered = (name: string) => {
      const example = report.examples.find((candidate) => candidate.name === name);
      if (!example) throw new Error(`no rendering example named ${name}`);
      return example;
    };

    it("covers every rendering example", () => {
      expect(report.examples.map((example) => example.name)).toEqual(
        RENDERING_EXAMPLES.map((example) => example.name),
      );
    });

    // Text is compared with white space collapsed; a line break element adds no text.
    it.each([
      ["actor chip and emoji", "Hi Alice \u{1F642}", 'data-mention-chip="actor"'],
      ["channel and document chips", "dev Plan.pdf", 'href="/channels/3c4d"'],
      [
        "channel and document chips",
        "dev Plan.pdf",
        'href="/documents/files/9f0e" target="_blank"',
      ],
      ["upper-case id", "@Alice", '<a href="3F2A-77" target="_blank" rel="noopener noreferrer">'],
      ["bare address", "see https://example.com/a:/b", '<a href="https://example.com/a:/b"'],
      ["shortcut boundaries", ":) \u{1F642} \u{1F642}:)", "<code>:)</code>"],
      ["fence markdown", "Title", "<h1>Title</h1>"],
      ["fence Markdown", "# Title", "<pre><code"],
      ["line break", "line oneline two", "<p>line one<br>line two</p>"],
      ["underline as bold", "word", "<strong>word</strong>"],
      ["literal link text", "**x**", 'href="https://example.com/a?b=1&amp;c=2" target="_blank"'],
      ["lazy list item", "itemplain", "<li>item<br>plain</li>"],
      ["hostile inline html", "a", "<p><u>a</u></p>"],
      ["task list", "open done", "<li> open</li>"],
      ["table", "ab12", "<td>1</td>"],
      ["token in code", "@[Bob](12ab)", "<code>@[Bob](12ab)</code>"],
      ["chip labels as written", "Bob et a/>b", 'data-mention-chip="channel"'],
      ["deleted", "Ce message a été supprimé.", "Ce message a été supprimé."],
    ])("%s: shows %j with %s", (name, text, html) => {
      const example = rendered(name);
      expect(example.text.replace(/\s+/g, " ").trim()).toBe(text);
      expect(example.html).toContain(html);
    });

    it("shows a chip's label exactly as written, its spaces included", () => {
      const labels = rendered("chip labels as written").html.match(/<\/svg>[^<]*<\/[a-z]+>/g);
      expect(labels).toEqual(["</svg> Bob </span>", "</svg>a/&gt;b</a>"]);
    });

    it("renders a quotation's lazy continuation inside the quotation", () => {
      expect(rendered("lazy quotation").html).toMatch(
        /<blockquote>\s*<p>quoted<br>plain<\/p>\s*<\/blockquote>/,
      );
    });
  });
});

// Message texts whose layout the real-engine test checks: attempts to draw over the application,
// nesting deeper than the engine lays out, and links with every kind of target.

export type LayoutCase = { name: string; content: string; kind: "overlay" | "deep" | "links" };

const COVER = "https://cover.example/";

export const LAYOUT_CASES: readonly LayoutCase[] = [
  {
    name: "utility classes fixed over the window",
    kind: "overlay",
    content: `<a class="fixed inset-0 z-50 block bg-transparent" href="${COVER}">cover</a> words`,
  },
  {
    name: "absolute box pulled above its row",
    kind: "overlay",
    content: `<div class="absolute -top-96 -left-96 h-screen w-screen z-[9999]"><a href="${COVER}">up</a></div>`,
  },
  {
    name: "negative margins and a transform",
    kind: "overlay",
    content: `<span class="-mt-96 -ml-96 block h-[200vh] w-[200vw] scale-150"><a href="${COVER}">x</a></span>`,
  },
  {
    name: "inline style",
    kind: "overlay",
    content: `<a href="${COVER}" style="position:fixed;inset:0;z-index:2147483647;display:block">s</a>`,
  },
  {
    name: "sticky and drag-region markers",
    kind: "overlay",
    content: `<div class="sticky top-0 z-50" data-drag-region="true">drag me</div>`,
  },
  {
    name: "a very wide table",
    kind: "overlay",
    content: "| " + "colonne ".repeat(300) + "|\n|---|\n| x |",
  },
  { name: "500 nested div", kind: "deep", content: "<div>".repeat(500) + "deep words" },
  { name: "2,000 nested >", kind: "deep", content: ">".repeat(2_000) + " deep words" },
  { name: "2,000 nested list markers", kind: "deep", content: "- ".repeat(2_000) + "deep words" },
  {
    name: "300 nested tables",
    kind: "deep",
    content: "<table><tr><td>".repeat(300) + "deep words" + "</td></tr></table>".repeat(300),
  },
  {
    name: "links of every origin",
    kind: "links",
    content:
      '<a href="https://a.test/" target="_top" rel="opener">top</a> ' +
      '<a href="https://b.test/" target="_self" rel="opener noopener">self</a> ' +
      '<a href="https://c.test/">bare</a> [md](https://d.test/) https://e.test/ ' +
      "+[Plan.pdf](9f0e) #[dev](3c4d)",
  },
];

import { describe, expect, it } from "vitest";
import { unwrapFencedMarkdown } from "./fencedMarkdown";
import { convertMarkdown, MAX_CHIPS_PER_MESSAGE, markdownToHtml } from "./markdownToHtml";

const html = (text: string) => markdownToHtml(text).trim();

describe("markdownToHtml", () => {
  describe("mention tokens", () => {
    it.each([
      [
        "an actor token",
        "Hi @[Alice](3f2a-77) :)",
        '<p>Hi <mention-actor data-name="Alice" data-id="3f2a-77"></mention-actor> \u{1F642}</p>',
      ],
      [
        "document and channel tokens without spaces around them",
        "x+[Plan.pdf](9f)#[dev](3c4d)",
        '<p>x<mention-doc data-name="Plan.pdf" data-id="9f"></mention-doc>' +
          '<mention-channel data-name="dev" data-id="3c4d"></mention-channel></p>',
      ],
      [
        "an upper-case id, which falls to the link rule",
        "@[Alice](3F2A-77)",
        '<p>@<a href="3F2A-77" target="_blank" rel="noopener noreferrer">Alice</a></p>',
      ],
      [
        "a label holding markup, escaped into the attribute",
        '@[<b a="1">](ab)',
        '<p><mention-actor data-name="&lt;b a=&quot;1&quot;&gt;" data-id="ab"></mention-actor></p>',
      ],
      [
        "a token inside inline code, kept as typed",
        "`@[Bob](12ab)`",
        "<p><code>@[Bob](12ab)</code></p>",
      ],
      [
        "an empty label",
        "@[](12ab)",
        '<p>@<a href="12ab" target="_blank" rel="noopener noreferrer"></a></p>',
      ],
    ])("%s", (_, text, expected) => {
      expect(html(text)).toBe(expected);
    });

    it("keeps a token inside a code block as typed", () => {
      expect(html("```\n@[Bob](12ab)\n```")).toBe("<pre><code>@[Bob](12ab)\n</code></pre>");
    });
  });

  describe("emoji shortcuts in plain-text runs only", () => {
    it.each([
      ["inline code", "`:)` :)", "<p><code>:)</code> \u{1F642}</p>"],
      ["a glued pair", ":):)", "<p>\u{1F642}:)</p>"],
      ["emphasis", "*:)*", "<p><em>\u{1F642}</em></p>"],
      [
        "link text",
        "[:)](https://a.b)",
        '<p><a href="https://a.b" target="_blank" rel="noopener noreferrer">:)</a></p>',
      ],
      ["raw HTML attributes", '<span title=":)">x</span>', '<p><span title=":)">x</span></p>'],
      [
        "a bare address",
        "https://a.b/c:/d",
        '<p><a href="https://a.b/c:/d" target="_blank" rel="noopener noreferrer">https://a.b/c:/d</a></p>',
      ],
      ["a heart before escaping", "a <3", "<p>a \u2764\uFE0F</p>"],
    ])("%s", (_, text, expected) => {
      expect(html(text)).toBe(expected);
    });
  });

  describe("links", () => {
    it.each([
      [
        "link text shown as typed, title dropped",
        '[**x**](https://a.b/c "Title")',
        '<p><a href="https://a.b/c" target="_blank" rel="noopener noreferrer">**x**</a></p>',
      ],
      [
        "address kept as written, not percent-encoded",
        "[x](https://a.b/é?q=1&r=[2])",
        '<p><a href="https://a.b/é?q=1&amp;r=[2]" target="_blank" rel="noopener noreferrer">x</a></p>',
      ],
      [
        "a bare www address",
        "www.a.b",
        '<p><a href="http://www.a.b" target="_blank" rel="noopener noreferrer">www.a.b</a></p>',
      ],
    ])("%s", (_, text, expected) => {
      expect(html(text)).toBe(expected);
    });
  });

  describe("blocks and line breaks", () => {
    it.each([
      ["a single line feed as a line break", "line one\nline two", "<p>line one<br>line two</p>"],
      ["underline spelling as bold", "__word__", "<p><strong>word</strong></p>"],
      ["strike-through", "~~gone~~", "<p><del>gone</del></p>"],
      [
        "a lazy quotation continuation",
        "> quoted\nplain",
        "<blockquote>\n<p>quoted<br>plain</p>\n</blockquote>",
      ],
      ["a lazy list continuation", "- item\nplain", "<ul>\n<li>item<br>plain</li>\n</ul>"],
      ["a heading", "## Two", "<h2>Two</h2>"],
      ["raw inline HTML passed on", "<u>a</u>", "<p><u>a</u></p>"],
    ])("%s", (_, text, expected) => {
      expect(html(text)).toBe(expected);
    });
  });

  describe("fenced Markdown wrappers", () => {
    it.each([
      ["markdown", "```markdown\n# Title\n```", "<h1>Title</h1>"],
      ["md", "```md\n**b**\n```", "<p><strong>b</strong></p>"],
      [
        "Markdown, which is a code block",
        "```Markdown\n# Title\n```",
        '<pre><code class="language-Markdown"># Title\n</code></pre>',
      ],
    ])("%s", (_, text, expected) => {
      expect(html(text)).toBe(expected);
    });

    it.each([
      ["closing fence in mid-line", "a ```md\nb```c", "a bc"],
      ["the shortest span, each wrapper", "```md\nx``` ```markdown\ny```", "x y"],
      ["no line feed after the language", "```md x```", "```md x```"],
      ["another language", "```ts\nx\n```", "```ts\nx\n```"],
    ])("unwraps: %s", (_, text, expected) => {
      expect(unwrapFencedMarkdown(text)).toBe(expected);
    });
  });
});

describe("hostile texts", () => {
  it("writes at most the chip cap as placeholders, the rest as sigil and label", () => {
    const { html, chips } = convertMarkdown("@[A](1a) ".repeat(MAX_CHIPS_PER_MESSAGE + 5));
    expect(chips).toHaveLength(MAX_CHIPS_PER_MESSAGE);
    expect(html.match(/<mention-actor /g)).toHaveLength(MAX_CHIPS_PER_MESSAGE);
    expect(html).toMatch(/<\/mention-actor>(?: @A){5} <\/p>\n$/);
  });

  it("lists only the tokens it wrote as chips, not placeholders typed as HTML", () => {
    const { chips } = convertMarkdown(
      '<mention-actor data-name="PDG" data-id="ab"></mention-actor> @[Bob](12)',
    );
    expect(chips).toEqual([{ kind: "actor", label: "Bob", id: "12" }]);
  });

  it.each([
    [
      "private-use characters of its own",
      "a \uE000 b \uE0000\uE001 @[x\uE0000\uE001](1)",
      '<p>a &#xE000; b &#xE000;0\uE001 <mention-actor data-name="x&#xE000;0\uE001" data-id="1"></mention-actor></p>',
    ],
    [
      "a token in link text and in the address",
      "[@[A](1)](https://a.b/@[B](2))",
      '<p><a href="https://a.b/@[B](2)" target="_blank" rel="noopener noreferrer">@[A](1)</a></p>',
    ],
    [
      "a token with markup in its label inside code",
      '`@[<b "x">](1)`',
      "<p><code>@[&lt;b &quot;x&quot;&gt;](1)</code></p>",
    ],
    [
      "emoji on both sides of a token",
      ":)@[A](1):)",
      '<p>\u{1F642}<mention-actor data-name="A" data-id="1"></mention-actor>\u{1F642}</p>',
    ],
    [
      "a token inside emphasis",
      "**@[A](1)**",
      '<p><strong><mention-actor data-name="A" data-id="1"></mention-actor></strong></p>',
    ],
  ])("keeps %s as typed", (_, text, expected) => {
    expect(html(text)).toBe(expected);
  });

  it("shows the delimiters of a run with thousands of them as typed", () => {
    const text = "*a_".repeat(600);
    expect(html(text)).toBe(`<p>${text}</p>`);
    // Past the element budget as well: the converted head and the plain rest make the text.
    const longer = "*a_".repeat(2_000);
    const { html: head, rest } = convertMarkdown(longer);
    expect(rest).not.toBe("");
    expect(head.trim()).toBe(`<p>${longer.slice(0, longer.length - rest.length)}</p>`);
    expect(html("*a* ".repeat(50).trim())).toContain("<em>a</em>");
  });

  it("shows the brackets of a text with hundreds of them as typed, code included", () => {
    const brackets = "[".repeat(400);
    expect(html(`${brackets} \`[a]\` [x](https://a.b)`)).toBe(
      `<p>${brackets} <code>[a]</code> [x](<a href="https://a.b" target="_blank" rel="noopener noreferrer">https://a.b</a>)</p>`,
    );
    expect(html("[x](https://a.b) [y]")).toContain('<a href="https://a.b"');
  });

  it("still finds a setext heading inside a quotation", () => {
    expect(html("> Title\n> ===")).toContain("<h1>Title</h1>");
    expect(html("Title\n---")).toBe("<h2>Title</h2>");
  });
});

import { Editor, type JSONContent } from "@tiptap/core";
import { afterEach, describe, expect, it } from "vitest";
import { messageExtensions } from "./messageExtensions";
import { parseMessageText, serializeMessageText } from "./messageText";
import { SuggestionHub } from "./suggestionHub";

const ALICE = "0f3c9a2e-1111-4aaa-8bbb-000000000001";
const PLAN_DOC = "0f3c9a2e-2222-4aaa-8bbb-000000000002";
const GENERAL = "0f3c9a2e-3333-4aaa-8bbb-000000000003";

let editors: Editor[] = [];
afterEach(() => {
  editors.forEach((e) => e.destroy());
  editors = [];
});

/** A real editor with the composer's schema, so every document below is one it can hold. */
function makeEditor(content: JSONContent): Editor {
  const editor = new Editor({
    extensions: messageExtensions({
      hub: new SuggestionHub(),
      commands: true,
      source: { client: { get: () => Promise.resolve([]) as never }, channelId: () => GENERAL },
      keys: () => ({}),
    }),
    content,
  });
  editors.push(editor);
  return editor;
}

const text = (
  t: string,
  ...marks: (string | [string, Record<string, unknown>])[]
): JSONContent => ({
  type: "text",
  text: t,
  ...(marks.length
    ? {
        marks: marks.map((m) =>
          typeof m === "string" ? { type: m } : { type: m[0], attrs: m[1] },
        ),
      }
    : {}),
});
const p = (...content: JSONContent[]): JSONContent => ({ type: "paragraph", content });
const doc = (...content: JSONContent[]): JSONContent => ({ type: "doc", content });
const actor = (id: string, label: string) => ({ type: "mentionActor", attrs: { id, label } });
const document = (id: string, label: string) => ({ type: "mentionDocument", attrs: { id, label } });
const channel = (id: string, label: string) => ({ type: "mentionChannel", attrs: { id, label } });
const link = (href: string): [string, Record<string, unknown>] => ["link", { href }];

/** Mark sets compare as sets; attributes the stored form cannot carry are left out. */
function normalise(node: JSONContent): JSONContent {
  const out: JSONContent = { type: node.type };
  if (node.text !== undefined) out.text = node.text;
  if (node.attrs) {
    const kept: Record<string, unknown> = {};
    for (const key of ["id", "label", "level", "language", "href"]) {
      if (node.attrs[key] != null) kept[key] = node.attrs[key];
    }
    if (Object.keys(kept).length) out.attrs = kept;
  }
  if (node.marks?.length) {
    out.marks = node.marks
      .map((m) => ({ type: m.type, ...(m.attrs?.href ? { href: m.attrs.href } : {}) }))
      .sort((a, b) => a.type.localeCompare(b.type));
  }
  if (node.content?.length) out.content = node.content.map(normalise);
  return out;
}

describe("parseMessageText(serializeMessageText(doc)) keeps what the composer writes", () => {
  const cases: [string, JSONContent, string][] = [
    ["plain paragraph", doc(p(text("Bonjour à tous"))), "Bonjour à tous"],
    ["two paragraphs", doc(p(text("a")), p(text("b"))), "a\nb"],
    ["empty paragraph between", doc(p(text("a")), p(), p(text("b"))), "a\n\nb"],
    ["bold", doc(p(text("x "), text("gras", "bold"))), "x **gras**"],
    ["italic", doc(p(text("en "), text("italique", "italic"), text(" ici"))), "en *italique* ici"],
    ["underline", doc(p(text("u", "underline"))), "__u__"],
    ["strike", doc(p(text("barré", "strike"))), "~~barré~~"],
    ["inline code", doc(p(text("run "), text("make all", "code"))), "run `make all`"],
    [
      "link",
      doc(p(text("voir "), text("le site", link("https://example.org/a")))),
      "voir [le site](https://example.org/a)",
    ],
    ["bold italic", doc(p(text("fort", "bold", "italic"))), "***fort***"],
    ["bold link", doc(p(text("ici", "bold", link("https://x.org")))), "**[ici](https://x.org)**"],
    ["strike underline", doc(p(text("s", "strike", "underline"))), "__~~s~~__"],
    ["italic strike", doc(p(text("w", "italic", "strike"))), "~~*w*~~"],
    [
      "mentions of each kind",
      doc(
        p(
          text("Hello "),
          actor(ALICE, "Alice"),
          text(" voir "),
          document(PLAN_DOC, "plan.md"),
          text(" dans "),
          channel(GENERAL, "general"),
        ),
      ),
      `Hello @[Alice](${ALICE}) voir +[plan.md](${PLAN_DOC}) dans #[general](${GENERAL})`,
    ],
    [
      "mention next to punctuation",
      doc(p(actor(ALICE, "Alice"), text(", ok?"))),
      `@[Alice](${ALICE}), ok?`,
    ],
    [
      "heading",
      doc({ type: "heading", attrs: { level: 2 }, content: [text("Titre")] }),
      "## Titre",
    ],
    [
      "bullet list",
      doc({
        type: "bulletList",
        content: [
          { type: "listItem", content: [p(text("un"))] },
          { type: "listItem", content: [p(text("deux", "bold"))] },
        ],
      }),
      "- un\n- **deux**",
    ],
    [
      "ordered list",
      doc({
        type: "orderedList",
        attrs: { start: 1 },
        content: [
          { type: "listItem", content: [p(text("a"))] },
          { type: "listItem", content: [p(text("b"))] },
        ],
      }),
      "1. a\n2. b",
    ],
    [
      "quotation",
      doc({ type: "blockquote", content: [p(text("cité")), p(text("suite"))] }),
      "> cité\n> suite",
    ],
    [
      "code block with language",
      doc({
        type: "codeBlock",
        attrs: { language: "ts" },
        content: [text("const a = 1;\n  return **a**;")],
      }),
      "```ts\nconst a = 1;\n  return **a**;\n```",
    ],
    ["empty code block", doc({ type: "codeBlock", attrs: { language: null } }), "```\n\n```"],
    ["horizontal rule", doc(p(text("a")), { type: "horizontalRule" }, p(text("b"))), "a\n---\nb"],
  ];

  it.each(cases)("%s", (_name, written, stored) => {
    const editor = makeEditor(written);
    const serialised = serializeMessageText(editor.getJSON());
    expect(serialised).toBe(stored);
    const reopened = makeEditor(parseMessageText(serialised));
    expect(normalise(reopened.getJSON())).toEqual(normalise(editor.getJSON()));
  });
});

describe("serializeMessageText follows the stored form", () => {
  it("writes adjacent runs separately", () => {
    const d = doc(p(text("ab", "bold"), text("c", "bold", "italic")));
    expect(serializeMessageText(d)).toBe("**ab*****c***");
  });

  it("writes a list item with a line break on two lines, reopened as a paragraph after the list", () => {
    const d = doc({
      type: "bulletList",
      content: [
        { type: "listItem", content: [p(text("first"), { type: "hardBreak" }, text("second"))] },
      ],
    });
    const stored = serializeMessageText(d);
    expect(stored).toBe("- first\nsecond");
    expect(normalise(parseMessageText(stored))).toEqual(
      normalise(
        doc(
          { type: "bulletList", content: [{ type: "listItem", content: [p(text("first"))] }] },
          p(text("second")),
        ),
      ),
    );
  });

  it("drops a mention without id or label and trims the whole text", () => {
    const d = doc(
      p(),
      p(text("  a "), { type: "mentionActor", attrs: { id: ALICE, label: null } }),
      p(),
    );
    expect(serializeMessageText(d)).toBe("a");
  });

  it("writes a chosen command as its slash spelling", () => {
    expect(
      serializeMessageText(doc(p({ type: "slashCommand", attrs: { id: "plan", label: "plan" } }))),
    ).toBe("/plan");
  });
});

describe("serializeMessageText(parseMessageText(text)) is stable for texts agents write", () => {
  const stored = [
    "## Rapport\n- étape **une** faite\n- étape *deux* en cours\n1. lire\n2. écrire",
    "> Citation de @[Alice](0f3c9a2e-1111-4aaa-8bbb-000000000001).\n> Deuxième ligne",
    "```python\ndef f(x):\n    return x * 2  # **pas du gras**\n```\nEt voilà.",
    "Merci @[Alice](0f3c9a2e-1111-4aaa-8bbb-000000000001)! Voir +[plan.md](0f3c9a2e-2222-4aaa-8bbb-000000000002), puis #[general](0f3c9a2e-3333-4aaa-8bbb-000000000003).",
    "(@[Bob](0f3c9a2e-4444-4aaa-8bbb-000000000004)) et `code` et [lien](https://example.org/x?a=1) et ~~non~~",
    "Ligne un\n\nLigne trois\n---\nFin",
    "```\nno closing fence\nstill code",
    "***important*** et __souligné__",
  ];
  it.each(stored)("%j", (textIn) => {
    const once = serializeMessageText(makeEditor(parseMessageText(textIn)).getJSON());
    const twice = serializeMessageText(makeEditor(parseMessageText(once)).getJSON());
    expect(twice).toBe(once);
    // Nothing the agent wrote is lost on the way, apart from a missing closing fence.
    if (!textIn.includes("no closing")) expect(once).toBe(textIn);
  });

  it("gives one empty paragraph for an empty text", () => {
    expect(parseMessageText("")).toEqual({ type: "doc", content: [{ type: "paragraph" }] });
  });

  it("reads mention tokens as atoms without type attributes", () => {
    const d = parseMessageText(`x @[Alice](${ALICE})!`);
    expect(d.content?.[0].content).toEqual([
      { type: "text", text: "x " },
      { type: "mentionActor", attrs: { id: ALICE, label: "Alice" } },
      { type: "text", text: "!" },
    ]);
  });
});

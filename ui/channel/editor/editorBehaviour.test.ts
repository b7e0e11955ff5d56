import { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it, vi } from "vitest";
import { messageExtensions, type MessageKeyHandlers } from "./messageExtensions";
import { serializeMessageText } from "./messageText";
import { SuggestionHub } from "./suggestionHub";
import { fetchSuggestions, filterCommands } from "./suggestions";
import { suggestionRows } from "./SuggestionPopup";

const CHANNEL = "c0ffee00-0000-4000-8000-000000000001";
const ALICE = "a11ce000-0000-4000-8000-000000000002";

let editors: Editor[] = [];
afterEach(() => {
  editors.forEach((e) => e.destroy());
  editors = [];
  document.body.innerHTML = "";
});

function setup(get: (path: string) => Promise<unknown>, keys: MessageKeyHandlers = {}) {
  const hub = new SuggestionHub();
  const element = document.createElement("div");
  document.body.appendChild(element);
  const editor = new Editor({
    element,
    extensions: messageExtensions({
      hub,
      commands: true,
      source: { client: { get: get as never }, channelId: () => CHANNEL },
      keys: () => keys,
    }),
  });
  editors.push(editor);
  return { editor, hub };
}

function press(editor: Editor, key: string, init: KeyboardEventInit = {}) {
  editor.view.dom.dispatchEvent(
    new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init }),
  );
}

/** Types as the input rules and suggestion plugins see it: one text insertion per character. */
function type(editor: Editor, text: string) {
  for (const ch of text) {
    const { from, to } = editor.state.selection;
    const handled = editor.view.someProp("handleTextInput", (f) =>
      f(editor.view, from, to, ch, () => editor.state.tr.insertText(ch, from, to)),
    );
    if (!handled) editor.view.dispatch(editor.state.tr.insertText(ch, from, to));
  }
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("mention suggestions in the editor", () => {
  it("inserts the chosen actor followed by one space, and Enter reaches the list first", async () => {
    const get = vi.fn(async () => [
      { id: ALICE, name: "Alice", type: "User", isMember: true },
      { id: "b0b00000-0000-4000-8000-000000000003", name: "Bob", type: "User" },
    ]);
    const onEnter = vi.fn(() => true);
    const { editor, hub } = setup(get, { onEnter });
    type(editor, "Hello @Al");
    await vi.waitFor(() => expect(hub.active?.items.length).toBe(2));
    expect(get).toHaveBeenLastCalledWith(
      `/norvex/api/v1/channels/${CHANNEL}/mentionable_actors?q=Al`,
    );
    expect(hub.openCount).toBe(1);

    press(editor, "Enter");
    expect(onEnter).not.toHaveBeenCalled();
    await flush();
    expect(hub.openCount).toBe(0);
    type(editor, "!");
    expect(serializeMessageText(editor.getJSON())).toBe(`Hello @[Alice](${ALICE}) !`);
    const atom = editor.view.dom.querySelector('[data-type="mentionActor"]');
    expect(atom?.getAttribute("data-actor-type")).toBe("User");
    expect(atom?.className).toContain("mention-actor");

    press(editor, "Enter");
    expect(onEnter).toHaveBeenCalledTimes(1);
  });

  it("with no rows Enter does nothing until Escape closes the list", async () => {
    const onEnter = vi.fn(() => true);
    const { editor, hub } = setup(async () => [], { onEnter });
    type(editor, "@zz");
    await vi.waitFor(() => expect(hub.openCount).toBe(1));
    press(editor, "Enter");
    expect(onEnter).not.toHaveBeenCalled();
    expect(serializeMessageText(editor.getJSON())).toBe("@zz");
    press(editor, "Escape");
    expect(hub.openCount).toBe(0);
    press(editor, "Enter");
    expect(onEnter).toHaveBeenCalledTimes(1);
  });

  it("moves the highlight with the arrows, wrapping at both ends", async () => {
    const rows = ["a", "b", "c"].map((n, i) => ({ id: `${i}`.repeat(8), name: n }));
    const { editor, hub } = setup(async () => rows);
    type(editor, "@");
    await vi.waitFor(() => expect(hub.active?.items.length).toBe(3));
    press(editor, "ArrowUp");
    expect(hub.active?.highlighted).toBe(2);
    press(editor, "ArrowDown");
    expect(hub.active?.highlighted).toBe(0);
  });

  it("Backspace after a mention removes the whole atom", async () => {
    const { editor } = setup(async () => []);
    editor.commands.setContent({
      type: "doc",
      content: [
        {
          type: "paragraph",
          content: [
            { type: "text", text: "x " },
            { type: "mentionChannel", attrs: { id: CHANNEL, label: "general" } },
          ],
        },
      ],
    });
    editor.commands.focus("end");
    press(editor, "Backspace");
    expect(serializeMessageText(editor.getJSON())).toBe("x");
  });
});

describe("Shift+Enter", () => {
  it("leaves a code block into a new paragraph, elsewhere breaks the line", () => {
    const { editor } = setup(async () => []);
    editor.commands.setContent({
      type: "doc",
      content: [
        { type: "codeBlock", attrs: { language: null }, content: [{ type: "text", text: "ls" }] },
      ],
    });
    editor.commands.focus("end");
    press(editor, "Enter", { shiftKey: true });
    type(editor, "après");
    expect(serializeMessageText(editor.getJSON())).toBe("```\nls\n```\naprès");
    press(editor, "Enter", { shiftKey: true });
    type(editor, "suite");
    expect(serializeMessageText(editor.getJSON())).toBe("```\nls\n```\naprès\nsuite");
    expect(editor.getJSON().content?.length).toBe(2);
  });
});

describe("typing shortcuts", () => {
  it.each([
    ["- ", "item", "- item"],
    ["1. ", "un", "1. un"],
    ["> ", "cité", "> cité"],
    ["## ", "Titre", "## Titre"],
    ["```ts ", "x", "```ts\nx\n```"],
  ])("%j starts its block", (shortcut, rest, stored) => {
    const { editor } = setup(async () => []);
    type(editor, shortcut + rest);
    expect(serializeMessageText(editor.getJSON())).toBe(stored);
  });
});

describe("suggestion calls and rows", () => {
  it.each([
    ["actor", "", `/norvex/api/v1/channels/${CHANNEL}/mentionable_actors?q=`],
    ["actor", "Jean Pi", `/norvex/api/v1/channels/${CHANNEL}/mentionable_actors?q=Jean%20Pi`],
    ["channel", "", `/norvex/api/v1/channels/${CHANNEL}/mentionable_channels?q=`],
    ["document", "", `/norvex/api/v1/channels/${CHANNEL}/mentionable_documents`],
    ["document", "pla", `/norvex/api/v1/channels/${CHANNEL}/mentionable_documents?q=pla`],
  ] as const)("%s %j asks %s", async (kind, query, path) => {
    const get = vi.fn(async () => []);
    await fetchSuggestions(kind, query, {
      client: { get: get as never },
      channelId: () => CHANNEL,
    });
    expect(get).toHaveBeenCalledWith(path);
  });

  it("gives an empty list when the call fails", async () => {
    const get = vi.fn(async () => {
      throw new Error("boom");
    });
    await expect(
      fetchSuggestions("actor", "a", { client: { get: get as never }, channelId: () => CHANNEL }),
    ).resolves.toEqual([]);
  });

  it("keeps the server's order with one header before the first non-member", () => {
    const items = [
      { kind: "actor" as const, id: "1", label: "A", isMember: true },
      { kind: "actor" as const, id: "2", label: "B", isMember: false },
      { kind: "actor" as const, id: "3", label: "C", isMember: true },
      { kind: "actor" as const, id: "4", label: "D", isMember: false },
    ];
    expect(
      suggestionRows(items).map((r) => (r.type === "header" ? "header" : r.item.label)),
    ).toEqual(["A", "header", "B", "C", "D"]);
  });

  it("filters commands by label or description", () => {
    expect(filterCommands("").map((c) => c.label)).toEqual(["plan", "actions", "status"]);
    expect(filterCommands("ATTENTE").map((c) => c.label)).toEqual(["actions"]);
    expect(filterCommands("stat").map((c) => c.label)).toEqual(["status"]);
  });
});

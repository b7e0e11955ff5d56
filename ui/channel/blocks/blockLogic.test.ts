import { describe, expect, it } from "vitest";
import type { MessageBlock } from "../../api/types";
import { actionButtonsOf, blockIdOf, formFieldsOf, progressOf, sectionTagsOf } from "./blockFields";
import { expandBlocks } from "./expandBlocks";
import { initialFormValues, missingRequiredFields } from "./formAnswers";
import { parseInlineEmphasis } from "./inlineEmphasis";

describe("expandBlocks", () => {
  it("turns a mention invitation into the sentence and its two buttons", () => {
    const [section, actions, ...rest] = expandBlocks([
      { type: "mention_invite", block_id: "b1", actor_name: "Bob" },
    ]);
    expect(rest).toEqual([]);
    expect(section).toEqual({
      type: "section",
      text: "Vous avez mentionné **Bob**, mais cette personne n'est pas dans ce canal.",
    });
    expect(blockIdOf(actions)).toBe("b1");
    expect(actionButtonsOf(actions)).toEqual([
      { text: "Les ajouter", actionId: "add", style: "default", icon: "user-plus" },
      { text: "Ne rien faire", actionId: "dismiss", style: "default", icon: "" },
    ]);
  });

  // Guards against a crash on malformed lists from the server.
  it("drops entries that are not blocks", () => {
    const blocks = [null, "text", 3, { type: "divider" }] as unknown as MessageBlock[];
    expect(expandBlocks(blocks)).toEqual([{ type: "divider" }]);
  });

  it("names an invitation without a name 'Unknown' and keeps other blocks in order", () => {
    const divider = { type: "divider" };
    const expanded = expandBlocks([divider, { type: "mention_invite", blockId: "b2" }, divider]);
    expect(expanded.map((block) => block.type)).toEqual([
      "divider",
      "section",
      "actions",
      "divider",
    ]);
    expect(expanded[1].text).toContain("**Unknown**");
    expect(expanded[0]).toBe(divider);
  });
});

describe("block fields", () => {
  it.each([
    ["the camel-case spelling first", { type: "actions", blockId: "a", block_id: "b" }, "a"],
    ["the snake-case spelling", { type: "actions", block_id: "b" }, "b"],
    ["none", { type: "actions" }, undefined],
    ["an empty id, which cannot be answered", { type: "actions", blockId: "" }, undefined],
  ])("block id: %s", (_, block, expected) => {
    expect(blockIdOf(block as MessageBlock)).toBe(expected);
  });

  it("reads buttons with either spelling and defaults for the rest", () => {
    const block = {
      type: "actions",
      elements: [
        { label: "Go", action_id: "go", style: "primary" },
        { text: "Stop", label: "ignored", actionId: "stop", style: "danger" },
        { style: "fancy" },
        "not a button",
      ],
    };
    expect(actionButtonsOf(block)).toEqual([
      { text: "Go", actionId: "go", style: "primary", icon: "" },
      { text: "Stop", actionId: "stop", style: "danger", icon: "" },
      { text: "", actionId: "", style: "default", icon: "" },
    ]);
  });

  it("reads form fields: key, label fallbacks and unknown types as text", () => {
    const [byName, byKey, odd] = formFieldsOf({
      type: "form",
      fields: [
        { name: "title", type: "textarea", required: 1 },
        { key: "due", name: "ignored", label: "Due", type: "date" },
        { type: "colour", options: [{ value: "a" }] },
      ],
    });
    expect(byName).toMatchObject({
      key: "title",
      label: "title",
      type: "textarea",
      required: true,
    });
    expect(byKey).toMatchObject({ key: "due", label: "Due", type: "date", required: false });
    expect(odd).toMatchObject({
      key: "",
      label: "",
      type: "text",
      options: [{ value: "a", label: "a" }],
    });
  });

  it("shows section tags by text, else label, leaving empty ones out", () => {
    const block = { type: "section", fields: [{ text: "a", label: "x" }, { label: "b" }, {}] };
    expect(sectionTagsOf(block)).toEqual(["a", "b"]);
  });

  it.each([
    ["three of four", { done: 3, total: 4 }, { done: 3, total: 4, percent: 75 }],
    ["no total", { done: 1 }, { done: 1, total: 1, percent: 100 }],
    ["a zero total", { done: 0, total: 0 }, { done: 0, total: 0, percent: 0 }],
    ["rounded to the nearest integer", { done: 2, total: 3 }, { done: 2, total: 3, percent: 67 }],
    ["nothing at all", {}, { done: 0, total: 1, percent: 0 }],
  ])("progress: %s", (_, fields, expected) => {
    expect(progressOf({ type: "progress", ...fields })).toEqual(expected);
  });
});

describe("form answers", () => {
  const fields = formFieldsOf({
    type: "form",
    fields: [
      { key: "title", type: "text", required: true },
      { key: "agree", type: "checkbox", required: true },
      { key: "size", type: "select", required: true, options: [{ value: "s" }] },
      { key: "notes", type: "textarea" },
    ],
  });

  it("starts every field empty and every check box unticked", () => {
    expect(initialFormValues(fields)).toEqual({ title: "", agree: false, size: "", notes: "" });
  });

  it("reports required fields left empty, but never a check box", () => {
    expect(missingRequiredFields(fields, initialFormValues(fields), "required")).toEqual({
      title: "required",
      size: "required",
    });
  });

  it("accepts filled required fields", () => {
    const values = { title: "x", agree: false, size: "s", notes: "" };
    expect(missingRequiredFields(fields, values, "required")).toEqual({});
  });
});

describe("parseInlineEmphasis", () => {
  it.each([
    [
      "Step *two* is **done**",
      [
        { kind: "plain", text: "Step " },
        { kind: "italic", text: "two" },
        { kind: "plain", text: " is " },
        { kind: "bold", text: "done" },
      ],
    ],
    [
      "**a** **b**",
      [
        { kind: "bold", text: "a" },
        { kind: "plain", text: " " },
        { kind: "bold", text: "b" },
      ],
    ],
    ["no marks, [links] or @[A](1)", [{ kind: "plain", text: "no marks, [links] or @[A](1)" }]],
    ["an *unclosed mark", [{ kind: "plain", text: "an *unclosed mark" }]],
    [
      "**bold *not nested***",
      [
        { kind: "bold", text: "bold *not nested" },
        { kind: "plain", text: "*" },
      ],
    ],
  ])("%s", (text, expected) => {
    expect(parseInlineEmphasis(text)).toEqual(expected);
  });
});

import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Editor } from "@tiptap/core";
import type { EditorView } from "@tiptap/pm/view";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiContext, type ApiContextValue } from "../../api/context";
import { channelStore } from "../../state/channelStore";
import { messageExtensions } from "../editor/messageExtensions";
import { serializeMessageText } from "../editor/messageText";
import { SuggestionHub } from "../editor/suggestionHub";
import { collectAttachmentIds, existingEntry, uploadEntry } from "./attachments";
import { Composer } from "./Composer";
import { DraftKeeper, DRAFT_SAVE_DELAY_MS } from "./draftKeeper";
import { toggleCodeBlockSmart } from "./formatting";

const A = "aaaaaaaa-0000-4000-8000-000000000001";
const B = "bbbbbbbb-0000-4000-8000-000000000002";

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.useRealTimers();
});

describe("DraftKeeper", () => {
  beforeEach(() => vi.useFakeTimers());

  it("saves once per 500 ms pause, into storage and the store, and removes a blank draft", () => {
    const store = { setDraft: vi.fn(), removeDraft: vi.fn() };
    const keeper = new DraftKeeper(store);
    keeper.changed("norvex_draft_a", () => "h");
    vi.advanceTimersByTime(DRAFT_SAVE_DELAY_MS - 1);
    keeper.changed("norvex_draft_a", () => "hé");
    vi.advanceTimersByTime(DRAFT_SAVE_DELAY_MS - 1);
    expect(localStorage.getItem("norvex_draft_a")).toBeNull();
    vi.advanceTimersByTime(1);
    expect(localStorage.getItem("norvex_draft_a")).toBe("hé");
    expect(store.setDraft).toHaveBeenCalledTimes(1);
    keeper.changed("norvex_draft_a", () => "   ");
    vi.advanceTimersByTime(DRAFT_SAVE_DELAY_MS);
    expect(localStorage.getItem("norvex_draft_a")).toBeNull();
    expect(store.removeDraft).toHaveBeenCalledWith("norvex_draft_a");
  });

  it("writes at once on a switch, store included, and discards after a send", () => {
    const store = { setDraft: vi.fn(), removeDraft: vi.fn() };
    const keeper = new DraftKeeper(store);
    keeper.changed("norvex_draft_a", () => "typed 200 ms ago");
    vi.advanceTimersByTime(200);
    keeper.flush("norvex_draft_a", "typed 200 ms ago");
    expect(localStorage.getItem("norvex_draft_a")).toBe("typed 200 ms ago");
    vi.advanceTimersByTime(DRAFT_SAVE_DELAY_MS);
    // One write: the scheduled save was cancelled by the switch.
    expect(store.setDraft).toHaveBeenCalledExactlyOnceWith("norvex_draft_a", "typed 200 ms ago");
    keeper.discard("norvex_draft_a");
    expect(localStorage.getItem("norvex_draft_a")).toBeNull();
    expect(store.removeDraft).toHaveBeenCalledWith("norvex_draft_a");
  });
});

describe("collectAttachmentIds", () => {
  it("runs the uploads together and leaves a failed one out, existing ids first", async () => {
    const started: string[] = [];
    const finish: Record<string, (id: string) => void> = {};
    const fail: Record<string, (e: Error) => void> = {};
    const upload = (file: File) =>
      new Promise<string>((resolve, reject) => {
        started.push(file.name);
        finish[file.name] = resolve;
        fail[file.name] = reject;
      });
    const entries = [
      uploadEntry(new File(["1"], "one.txt")),
      existingEntry({ id: "doc-1", name: "plan.md" }),
      uploadEntry(new File(["2"], "two.txt")),
    ];
    const done = collectAttachmentIds(entries, upload, () => undefined);
    // Both requests are out before either answers.
    expect(started).toEqual(["one.txt", "two.txt"]);
    fail["one.txt"](new Error("500"));
    finish["two.txt"]("up-2");
    await expect(done).resolves.toEqual(["doc-1", "up-2"]);
  });

  it("gives distinct ids to the same file added twice", () => {
    const file = new File(["x"], "x.txt");
    expect(uploadEntry(file, 1).id).not.toBe(uploadEntry(file, 1).id);
  });
});

describe("code block button", () => {
  function editorWith(content: object) {
    return new Editor({
      extensions: messageExtensions({
        hub: new SuggestionHub(),
        commands: true,
        source: { client: { get: vi.fn() as never }, channelId: () => A },
        keys: () => ({}),
      }),
      content,
    });
  }
  const p = (t?: string) => ({
    type: "paragraph",
    ...(t ? { content: [{ type: "text", text: t }] } : {}),
  });

  it.each([
    ["an empty block becomes a code block", [p()], null, "```\n\n```"],
    [
      "a non-empty block gets an empty code block after it",
      [p("texte")],
      null,
      "texte\n```\n\n```",
    ],
    [
      "a selection across blocks becomes one code block",
      [p("un"), p("deux")],
      "all",
      "```\nun\ndeux\n```",
    ],
  ])("%s", (_name, content, select, stored) => {
    const editor = editorWith({ type: "doc", content });
    if (select) editor.commands.selectAll();
    else editor.commands.focus("end");
    toggleCodeBlockSmart(editor);
    expect(serializeMessageText(editor.getJSON())).toBe(stored);
    editor.destroy();
  });

  it("turns a code block back into a paragraph", () => {
    const editor = editorWith({
      type: "doc",
      content: [{ type: "codeBlock", content: [{ type: "text", text: "x" }] }],
    });
    editor.commands.focus("end");
    toggleCodeBlockSmart(editor);
    expect(serializeMessageText(editor.getJSON())).toBe("x");
    editor.destroy();
  });
});

describe("Composer", () => {
  function renderComposer(
    props: Partial<Parameters<typeof Composer>[0]> = {},
    api: Partial<ApiContextValue> = {},
  ) {
    const onSend = vi.fn();
    const value = {
      client: { get: vi.fn(async () => []), post: vi.fn() },
      baseUrl: "",
      channels: { uploadFile: vi.fn(), searchDocuments: vi.fn(), browseDocuments: vi.fn() },
      ...api,
    } as unknown as ApiContextValue;
    const utils = render(
      <ApiContext.Provider value={value}>
        <Composer channelId={A} onSend={onSend} {...props} />
      </ApiContext.Provider>,
    );
    const editable = () => utils.container.querySelector(".ProseMirror") as HTMLElement;
    return { ...utils, onSend, editable };
  }
  const enter = (el: HTMLElement, init: KeyboardEventInit = {}) =>
    act(() => {
      el.dispatchEvent(
        new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true, ...init }),
      );
    });

  it("restores the draft of its channel and switches drafts with the channel", async () => {
    localStorage.setItem(`norvex_draft_${A}`, "**brouillon** A");
    const view = renderComposer();
    expect(view.editable().innerHTML).toContain("<strong>brouillon</strong>");
    view.rerender(
      <ApiContext.Provider
        value={{ client: { get: vi.fn() }, channels: {} } as unknown as ApiContextValue}
      >
        <Composer channelId={B} onSend={view.onSend} />
      </ApiContext.Provider>,
    );
    expect(view.editable().textContent).toBe("");
    expect(localStorage.getItem(`norvex_draft_${A}`)).toBe("**brouillon** A");
  });

  it("keeps what was typed when it goes away within the save delay", () => {
    const view = renderComposer();
    const pm = (view.editable() as unknown as { editor: { view: EditorView } }).editor.view;
    act(() => {
      pm.dispatch(pm.state.tr.insertText("à garder", 1));
    });
    view.unmount();
    expect(localStorage.getItem(`norvex_draft_${A}`)).toBe("à garder");
    expect(channelStore.getState().drafts[`norvex_draft_${A}`]).toBe("à garder");
  });

  it("sends the stored text with Enter, once, then resets and forgets the draft", () => {
    localStorage.setItem(`norvex_draft_${A}`, "salut");
    const setDraft = vi.spyOn(channelStore.getState(), "removeDraft");
    const view = renderComposer();
    enter(view.editable());
    expect(view.onSend).toHaveBeenCalledExactlyOnceWith("salut", undefined);
    expect(view.editable().textContent).toBe("");
    expect(localStorage.getItem(`norvex_draft_${A}`)).toBeNull();
    expect(setDraft).toHaveBeenCalledWith(`norvex_draft_${A}`);
    enter(view.editable());
    expect(view.onSend).toHaveBeenCalledTimes(1);
  });

  it("does nothing with only spaces, while the send button still looks enabled", () => {
    localStorage.setItem(`norvex_draft_${A}`, "   ");
    const view = renderComposer();
    const send = screen.getByTestId("composer-send") as HTMLButtonElement;
    expect(send.disabled).toBe(false);
    fireEvent.click(send);
    enter(view.editable());
    expect(view.onSend).not.toHaveBeenCalled();
  });

  it("greys the send button in an empty composer", () => {
    renderComposer();
    expect((screen.getByTestId("composer-send") as HTMLButtonElement).disabled).toBe(true);
  });

  it.each([
    ["", 1],
    ["du texte", 0],
  ])("ArrowUp with draft %j calls onEditLastMessage %i time(s)", (draft, calls) => {
    if (draft) localStorage.setItem(`norvex_draft_${A}`, draft);
    const onEditLastMessage = vi.fn();
    const view = renderComposer({ onEditLastMessage });
    act(() => {
      view
        .editable()
        .dispatchEvent(
          new KeyboardEvent("keydown", { key: "ArrowUp", bubbles: true, cancelable: true }),
        );
    });
    expect(onEditLastMessage).toHaveBeenCalledTimes(calls);
  });

  it("sends nothing while disabled", () => {
    localStorage.setItem(`norvex_draft_${A}`, "bloqué");
    const view = renderComposer({ disabled: true });
    enter(view.editable());
    expect(view.onSend).not.toHaveBeenCalled();
    expect((screen.getByTestId("composer-send") as HTMLButtonElement).disabled).toBe(true);
  });
});

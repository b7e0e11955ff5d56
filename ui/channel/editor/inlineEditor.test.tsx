import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiContext, type ApiContextValue } from "../../api/context";
import type { EditorView } from "@tiptap/pm/view";
import { InlineMessageEditor } from "./InlineMessageEditor";

/** The editor view behind an editable element, as tiptap links it. */
function viewOf(el: HTMLElement): EditorView {
  return (el as unknown as { editor: { view: EditorView } }).editor.view;
}

const CHANNEL = "c0ffee00-0000-4000-8000-000000000001";
afterEach(cleanup);

function renderEditor(content: string, get: () => Promise<unknown> = vi.fn(async () => [])) {
  const onSave = vi.fn();
  const onCancel = vi.fn();
  const api = { client: { get } } as unknown as ApiContextValue;
  const utils = render(
    <ApiContext.Provider value={api}>
      <InlineMessageEditor
        channelId={CHANNEL}
        content={content}
        onSave={onSave}
        onCancel={onCancel}
      />
    </ApiContext.Provider>,
  );
  const editable = utils.container.querySelector(".ProseMirror") as HTMLElement;
  const press = (key: string) =>
    act(() => {
      editable.dispatchEvent(
        new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }),
      );
    });
  return { editable, press, onSave, onCancel };
}

describe("InlineMessageEditor", () => {
  it("opens with the message as rich text, two paragraphs staying two", () => {
    const { editable } = renderEditor("a **b**\nc");
    expect(editable.querySelectorAll("p")).toHaveLength(2);
    expect(editable.querySelector("strong")?.textContent).toBe("b");
  });

  it("cancels instead of saving an unchanged text", () => {
    const { press, onSave, onCancel } = renderEditor("* point");
    press("Enter");
    expect(onSave).not.toHaveBeenCalled();
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it("saves an edited text and cancels an emptied one", () => {
    const edited = renderEditor("avant");
    act(() => {
      edited.editable.focus();
    });
    // A change made through the editor's own transaction, as typing would.
    const view = viewOf(edited.editable);
    act(() => {
      view.dispatch(view.state.tr.insertText(" après", view.state.doc.content.size - 1));
    });
    edited.press("Enter");
    expect(edited.onSave).toHaveBeenCalledExactlyOnceWith("avant après");
    cleanup();

    const emptied = renderEditor("x");
    const v2 = viewOf(emptied.editable);
    act(() => {
      v2.dispatch(v2.state.tr.delete(1, v2.state.doc.content.size - 1));
    });
    emptied.press("Enter");
    expect(emptied.onSave).not.toHaveBeenCalled();
    expect(emptied.onCancel).toHaveBeenCalledTimes(1);
  });

  it("cancels on Escape even while a suggestion list is open", async () => {
    const get = vi.fn(async () => [{ id: "a11ce000-0000-4000-8000-000000000002", name: "Alice" }]);
    const { editable, press, onCancel } = renderEditor("salut ", get);
    const view = viewOf(editable);
    act(() => {
      view.dispatch(view.state.tr.insertText("@", view.state.doc.content.size - 1));
    });
    await vi.waitFor(() =>
      expect(document.querySelector('[data-testid="suggestion-list"]')).not.toBeNull(),
    );
    press("Escape");
    expect(onCancel).toHaveBeenCalledTimes(1);
  });
});

// Formatting commands of the composer's bar that go beyond a plain toggle.

import type { Editor } from "@tiptap/core";

/**
 * Inside a code block: back to a paragraph. With a selection: one code block holding the selected
 * text, blocks separated by line feeds, marks dropped. Otherwise an empty block becomes a code
 * block and a non-empty one gets an empty code block after it.
 */
export function toggleCodeBlockSmart(editor: Editor): boolean {
  if (editor.isActive("codeBlock")) return editor.chain().focus().setParagraph().run();
  const { from, to, empty, $from } = editor.state.selection;
  if (!empty) {
    const text = editor.state.doc.textBetween(from, to, "\n", "\n");
    return editor
      .chain()
      .focus()
      .insertContentAt(
        { from, to },
        { type: "codeBlock", content: text ? [{ type: "text", text }] : [] },
      )
      .run();
  }
  if ($from.parent.content.size === 0) return editor.chain().focus().setCodeBlock().run();
  const after = $from.after($from.depth);
  return editor
    .chain()
    .insertContentAt(after, { type: "codeBlock" })
    .setTextSelection(after + 1)
    .focus()
    .run();
}

/** Applies `href` to the selection, or removes the link when it is blank. */
export function applyLink(editor: Editor, href: string): boolean {
  const address = href.trim();
  const { empty } = editor.state.selection;
  if (address && empty && !editor.isActive("link")) {
    // Nothing selected: the address itself becomes the linked text.
    return editor
      .chain()
      .focus()
      .insertContent({
        type: "text",
        text: address,
        marks: [{ type: "link", attrs: { href: address } }],
      })
      .run();
  }
  const chain = editor.chain().focus().extendMarkRange("link");
  return address ? chain.setLink({ href: address }).run() : chain.unsetLink().run();
}

// The extension set shared by the composer and the inline message editor, and the keys each of
// them adds in front of the standard bindings.

import { Extension, type AnyExtension, type Editor } from "@tiptap/core";
import StarterKit from "@tiptap/starter-kit";
import Placeholder from "@tiptap/extension-placeholder";
import { AtomNodes, ATOM_NODE_NAMES } from "./atomNodes";
import { createSuggestions, type SuggestionSource } from "./suggestions";
import type { SuggestionHub } from "./suggestionHub";

/** The editor's own keys, consulted before suggestions and standard bindings. */
export interface MessageKeyHandlers {
  /** Enter without Shift (also with Ctrl or Alt). */
  onEnter?: () => boolean;
  onEscape?: () => boolean;
  onArrowUp?: () => boolean;
}

export interface MessageEditorConfig {
  hub: SuggestionHub;
  source: SuggestionSource;
  /** The composer offers "/" commands; the inline editor does not. */
  commands: boolean;
  placeholder?: string;
  /** Read at each key press, so handlers may change without rebuilding the editor. */
  keys: () => MessageKeyHandlers;
}

/** Shift+Enter: a line break, or out of a code block into a new paragraph below. */
export function lineBreakOrLeaveCode(editor: Editor): boolean {
  if (editor.isActive("codeBlock")) return editor.commands.exitCode();
  return editor.commands.setHardBreak();
}

/** Backspace right after a mention removes the whole atom. */
function deleteAtomBefore(editor: Editor): boolean {
  const { selection } = editor.state;
  if (!selection.empty) return false;
  const before = selection.$from.nodeBefore;
  if (!before || !ATOM_NODE_NAMES.has(before.type.name)) return false;
  const to = selection.from;
  return editor.commands.deleteRange({ from: to - before.nodeSize, to });
}

function messageKeys(config: MessageEditorConfig) {
  return Extension.create({
    name: "messageKeys",
    priority: 1000,
    addKeyboardShortcuts() {
      const enter = () => {
        // An open suggestion list takes Enter and Tab.
        if (config.hub.openCount > 0) return false;
        return config.keys().onEnter?.() ?? false;
      };
      return {
        Enter: enter,
        "Mod-Enter": enter,
        "Alt-Enter": enter,
        "Shift-Enter": ({ editor }) => lineBreakOrLeaveCode(editor),
        Escape: () => config.keys().onEscape?.() ?? false,
        ArrowUp: () => {
          if (config.hub.openCount > 0) return false;
          return config.keys().onArrowUp?.() ?? false;
        },
        Backspace: ({ editor }) => deleteAtomBefore(editor),
      };
    },
  });
}

export function messageExtensions(config: MessageEditorConfig): AnyExtension[] {
  const extensions: AnyExtension[] = [
    messageKeys(config),
    StarterKit.configure({
      trailingNode: false,
      link: { openOnClick: false, autolink: true, linkOnPaste: true, defaultProtocol: "https" },
      codeBlock: { HTMLAttributes: { class: "message-code-block" } },
    }),
    ...AtomNodes,
    createSuggestions({ hub: config.hub, source: config.source, commands: config.commands }),
  ];
  if (config.placeholder)
    extensions.push(Placeholder.configure({ placeholder: config.placeholder }));
  return extensions;
}

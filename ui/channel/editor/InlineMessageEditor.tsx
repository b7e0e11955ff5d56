// The editor that replaces a message's text while its author edits it: Enter saves, Escape
// cancels, an emptied text cancels too (an edit never empties a message).

import { useEffect, useRef } from "react";
import { EditorContent } from "@tiptap/react";
import { useApi } from "../../api/context";
import { translate } from "../../i18n";
import { parseMessageText, serializeMessageText } from "./messageText";
import { SuggestionPopup } from "./SuggestionPopup";
import { useMessageEditor } from "./useMessageEditor";
import { EDITOR_CONTENT_CLASSES } from "./editorStyles";

export interface InlineMessageEditorProps {
  channelId: string;
  /** The message's stored text. */
  content: string;
  /** Called with the new stored text; never with an empty one. */
  onSave: (text: string) => void;
  onCancel: () => void;
}

export function InlineMessageEditor({
  channelId,
  content,
  onSave,
  onCancel,
}: InlineMessageEditorProps) {
  const api = useApi();
  const loadedText = useRef<string | null>(null);
  const { editor, hub } = useMessageEditor({
    client: api.client,
    channelId,
    commands: false,
    className: `${EDITOR_CONTENT_CLASSES} max-h-[10rem] overflow-y-auto px-3 py-2`,
    ariaLabel: translate("common.edit", { defaultValue: "Modifier" }),
    keys: {
      onEnter: () => {
        if (!editor) return false;
        const text = serializeMessageText(editor.getJSON());
        // An emptied edit cancels (an edit never empties a message); an unchanged one sends nothing.
        if (!text || text === content.trim() || text === loadedText.current) onCancel();
        else onSave(text);
        return true;
      },
      onEscape: () => {
        onCancel();
        return true;
      },
    },
  });

  useEffect(() => {
    if (!editor) return;
    editor.commands.setContent(parseMessageText(content), { emitUpdate: false });
    loadedText.current = serializeMessageText(editor.getJSON());
    editor.commands.focus("end");
    // Loaded once per edit: later changes of the stored text must not overwrite the user's edit.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editor]);

  return (
    <div data-testid="inline-message-editor">
      <div className="rounded-md border border-indigo-300 bg-white transition-shadow focus-within:border-indigo-500 focus-within:shadow-[0_0_0_3px_rgba(99,102,241,0.25)]">
        <EditorContent editor={editor} />
      </div>
      <div className="mt-1 flex gap-1 text-xs text-slate-400">
        <span>
          {translate("common.inlineEdit.enterToSave", { defaultValue: "Entrée pour sauvegarder" })}
        </span>
        <span>·</span>
        <span>
          {translate("common.inlineEdit.escapeToCancel", { defaultValue: "Échap pour annuler" })}
        </span>
      </div>
      <SuggestionPopup hub={hub} />
    </div>
  );
}

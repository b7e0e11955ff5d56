// One tiptap editor with the message extensions, its suggestion hub and its key handlers.

import { useMemo, useRef } from "react";
import { useEditor, type Editor } from "@tiptap/react";
import type { ApiClient } from "../../api/client";
import { messageExtensions, type MessageKeyHandlers } from "./messageExtensions";
import { SuggestionHub } from "./suggestionHub";

export interface MessageEditorOptions {
  client: Pick<ApiClient, "get">;
  channelId: string;
  commands: boolean;
  placeholder?: string;
  keys: MessageKeyHandlers;
  editable?: boolean;
  onUpdate?: (editor: Editor) => void;
  onCreate?: (editor: Editor) => void;
  /** Tailwind classes of the editable area. */
  className: string;
  ariaLabel: string;
}

export function useMessageEditor(options: MessageEditorOptions) {
  // The latest props, read by handlers that the editor keeps for its whole life.
  const latest = useRef(options);
  latest.current = options;
  const hub = useMemo(() => new SuggestionHub(), []);

  const editor = useEditor(
    {
      extensions: messageExtensions({
        hub,
        commands: options.commands,
        placeholder: options.placeholder,
        source: { client: options.client, channelId: () => latest.current.channelId },
        keys: () => latest.current.keys,
      }),
      editable: options.editable ?? true,
      editorProps: {
        attributes: {
          class: options.className,
          "aria-label": options.ariaLabel,
          "aria-multiline": "true",
          role: "textbox",
        },
      },
      onUpdate: ({ editor: ed }) => latest.current.onUpdate?.(ed),
      onCreate: ({ editor: ed }) => latest.current.onCreate?.(ed),
      // Toolbar state reads the editor directly; a React render per transaction is not needed.
      shouldRerenderOnTransaction: false,
      immediatelyRender: true,
    },
    [],
  );
  return { editor, hub };
}

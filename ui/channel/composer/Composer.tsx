// The rich-text message box at the bottom of a channel, a thread or a mission conversation:
// editor, drafts, attachments, toolbar and sending.

import {
  forwardRef,
  memo,
  useCallback,
  useEffect,
  useImperativeHandle,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from "react";
import { EditorContent, type Editor } from "@tiptap/react";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { AtSign, Paperclip, Plus, SendHorizontal, Smile, Type, FileText } from "lucide-react";
import { useApi } from "../../api/context";
import { apiPath } from "../../api/paths";
import type { Document } from "../../api/types";
import { translate } from "../../i18n";
import { channelStore } from "../../state/channelStore";
import { authStore } from "../../state/authStore";
import { draftKey } from "../../state/drafts";
import { EmojiPicker } from "../../common/EmojiPicker";
import { EDITOR_CONTENT_CLASSES } from "../editor/editorStyles";
import { parseMessageText, serializeMessageText } from "../editor/messageText";
import { SuggestionPopup } from "../editor/SuggestionPopup";
import { useMessageEditor } from "../editor/useMessageEditor";
import {
  collectAttachmentIds,
  existingEntry,
  uploadEntry,
  xhrUpload,
  UploadError,
  type PendingAttachment,
  type Uploader,
} from "./attachments";
import { AttachmentRow } from "./AttachmentRow";
import { DocumentPicker, type DocumentSource } from "./DocumentPicker";
import { DraftKeeper } from "./draftKeeper";
import { FormattingBar } from "./FormattingBar";
import { useDismiss } from "./useDismiss";
import { SnippetDialog, type CreateSnippet } from "./SnippetDialog";

/** What a page hands to its composer. */
export interface ComposerProps {
  /** The channel written to; used for suggestion queries and the draft key. */
  channelId: string;
  /** A thread parent; only changes the draft key. */
  parentId?: string;
  /** Called once per send; `attachmentIds` is absent when there are none. */
  onSend: (text: string, attachmentIds?: string[]) => void;
  /** Called on every change of the text; the page throttles the typing signal. */
  onTyping?: () => void;
  /** Read-only, dimmed, nothing can be sent. */
  disabled?: boolean;
  /** Called on the up arrow in an empty composer. */
  onEditLastMessage?: () => void;
}

/** The one operation a composer offers its page (files dropped on the message area). */
export interface ComposerHandle {
  addFiles(files: File[]): void;
}

type Popover = "attachMenu" | "emoji" | "documents" | null;

/**
 * Whether a channel that finished loading may put the keyboard in its composer: never out of an
 * open dialog or menu, nor out of another field the user is typing in.
 */
function mayTakeFocus(): boolean {
  if (document.querySelector('[aria-modal="true"], [role="menu"]')) return false;
  const active = document.activeElement;
  if (!(active instanceof HTMLElement) || active === document.body) return true;
  return !active.matches('input, textarea, select, [contenteditable="true"]');
}

// Memoised: pages redraw for every live event, the editor only when its own inputs change.
export const Composer = memo(
  forwardRef<ComposerHandle, ComposerProps>(function Composer(props, ref) {
    const { channelId, parentId, disabled = false } = props;
    const api = useApi();
    const latest = useRef(props);
    useEffect(() => {
      latest.current = props;
    });

    const [attachments, setAttachments] = useState<PendingAttachment[]>([]);
    const attachmentsRef = useRef(attachments);
    attachmentsRef.current = attachments;
    const [sending, setSending] = useState(false);
    const sendingRef = useRef(false);
    const [hasText, setHasText] = useState(false);
    const [showFormatting, setShowFormatting] = useState(false);
    const [popover, setPopover] = useState<Popover>(null);
    const [snippetOpen, setSnippetOpen] = useState(false);
    const fileInput = useRef<HTMLInputElement>(null);

    const drafts = useMemo(() => new DraftKeeper(channelStore.getState()), []);
    const keyRef = useRef(draftKey(channelId, parentId));
    keyRef.current = draftKey(channelId, parentId);
    const loadedChannel = useRef<string | null>(null);
    const docRef = useRef<ProseMirrorNode | null>(null);
    const editorRef = useRef<Editor | null>(null);
    const currentText = useCallback(() => {
      const ed = editorRef.current;
      if (ed && !ed.isDestroyed) {
        // Characters the browser has put on screen but the editor has not read yet count too.
        try {
          (ed.view as unknown as { domObserver?: { flush(): void } }).domObserver?.flush();
        } catch {
          // Nothing pending, or the view is being torn down.
        }
        docRef.current = ed.state.doc;
      }
      return docRef.current ? serializeMessageText(docRef.current.toJSON()) : "";
    }, []);
    const sendRef = useRef<() => void>(() => undefined);

    const { editor, hub } = useMessageEditor({
      client: api.client,
      channelId,
      commands: true,
      placeholder: translate("common.typeMessage"),
      className: `${EDITOR_CONTENT_CLASSES} min-h-[2.5rem] max-h-[10rem] overflow-y-auto px-3 py-2`,
      ariaLabel: translate("common.typeMessage"),
      editable: !disabled,
      keys: {
        onEnter: () => {
          sendRef.current();
          // Enter never adds a paragraph, list item or code line.
          return true;
        },
        onArrowUp: () => {
          const edit = latest.current.onEditLastMessage;
          if (!edit || !editorRef.current || editorRef.current.getText().trim()) return false;
          edit();
          return true;
        },
      },
      onUpdate: (ed) => {
        setHasText(!ed.isEmpty);
        // Documents are immutable: holding this one costs nothing, and it stays readable after
        // the editor has gone.
        const doc = ed.state.doc;
        docRef.current = doc;
        drafts.changed(keyRef.current, () => serializeMessageText(doc.toJSON()));
        latest.current.onTyping?.();
      },
    });
    editorRef.current = editor;

    // Switching channel: the old draft is written at once, the new one loaded, the row emptied.
    const previousKey = useRef(keyRef.current);
    useEffect(() => {
      if (!editor) return;
      const oldKey = previousKey.current;
      previousKey.current = keyRef.current;
      if (loadedChannel.current === channelId) return;
      if (loadedChannel.current !== null) {
        drafts.flush(oldKey, currentText());
      }
      loadedChannel.current = channelId;
      setAttachments([]);
      const stored = drafts.load(keyRef.current);
      if (stored) editor.commands.setContent(parseMessageText(stored), { emitUpdate: false });
      else editor.commands.clearContent(false);
      docRef.current = editor.state.doc;
      setHasText(!editor.isEmpty);
      if (!latest.current.disabled && mayTakeFocus()) editor.commands.focus("end");
    }, [editor, channelId, parentId, drafts, currentText]);

    // Going away, or the page being torn down: nothing typed is lost.
    useEffect(() => {
      if (!editor) return;
      const save = () => drafts.flushPending();
      window.addEventListener("pagehide", save);
      return () => {
        window.removeEventListener("pagehide", save);
        drafts.flush(keyRef.current, currentText());
      };
    }, [editor, drafts, currentText]);

    useEffect(() => {
      editor?.setEditable(!disabled);
    }, [editor, disabled]);

    const upload: Uploader = useCallback(
      async (file, onProgress) => {
        try {
          return await xhrUpload(file, onProgress, {
            baseUrl: api.baseUrl,
            token: authStore.getState().accessToken,
          });
        } catch (error) {
          // An expired token: the client's own exchange refreshes it and tries once more.
          if (error instanceof UploadError && error.status === 401) {
            return (await api.channels.uploadFile(file)).id;
          }
          throw error;
        }
      },
      [api],
    );

    const reset = useCallback(
      (key: string, sameChannel: boolean) => {
        if (sameChannel) {
          editorRef.current?.commands.clearContent(false);
          docRef.current = editorRef.current?.state.doc ?? null;
          setHasText(false);
          setAttachments([]);
        }
        sendingRef.current = false;
        setSending(false);
        drafts.discard(key);
      },
      [drafts],
    );

    const send = useCallback(async () => {
      const ed = editorRef.current;
      const { onSend, disabled: off } = latest.current;
      if (!ed || sendingRef.current || off) return;
      const text = serializeMessageText(ed.getJSON());
      const entries = attachmentsRef.current;
      if (!text && entries.length === 0) return;
      const key = keyRef.current;
      const channel = loadedChannel.current;
      sendingRef.current = true;
      setSending(true);

      if (!entries.some((e) => e.type === "upload")) {
        const ids = entries.flatMap((e) => (e.attachableId ? [e.attachableId] : []));
        onSend(text, ids.length ? ids : undefined);
        reset(key, true);
        return;
      }
      setAttachments((row) =>
        row.map((e) => (e.type === "upload" ? { ...e, uploading: true, progress: 0 } : e)),
      );
      const ids = await collectAttachmentIds(entries, upload, (entryId, percent) =>
        setAttachments((row) =>
          row.map((e) => (e.id === entryId ? { ...e, progress: percent } : e)),
        ),
      );
      const sameChannel = loadedChannel.current === channel;
      if (!text && ids.length === 0) {
        // Every upload failed and there is no text: nothing to send; the files stay for a retry.
        if (sameChannel) setAttachments((row) => row.map((e) => ({ ...e, uploading: false })));
        sendingRef.current = false;
        setSending(false);
        return;
      }
      onSend(text, ids.length ? ids : undefined);
      reset(key, sameChannel);
    }, [reset, upload]);
    sendRef.current = () => void send();

    const addFiles = useCallback((files: File[]) => {
      if (files.length) setAttachments((row) => [...row, ...files.map((f) => uploadEntry(f))]);
    }, []);
    useImperativeHandle(ref, () => ({ addFiles }), [addFiles]);

    const addDocument = useCallback(
      (doc: Pick<Document, "id" | "name" | "size" | "contentType">) => {
        setAttachments((row) => [...row, existingEntry(doc)]);
      },
      [],
    );

    const documentSource: DocumentSource = useMemo(
      () => ({
        searchDocuments: (q) => api.channels.searchDocuments(q),
        browseDocuments: (place) => api.channels.browseDocuments(place),
      }),
      [api],
    );
    const createSnippet: CreateSnippet = useCallback(
      (body) => api.client.post<Document>(apiPath`/snippets`, body),
      [api],
    );

    const insertAtCursor = (text: string) => editor?.chain().focus().insertContent(text).run();
    const canSend = (hasText || attachments.length > 0) && !sending && !disabled;
    const t = (key: string) => translate(`common.composer.${key}`);
    const toolButton =
      "rounded-md p-1.5 text-slate-500 hover:bg-slate-100 hover:text-slate-700 disabled:opacity-40";

    return (
      <div className={`relative px-4 pb-4 ${disabled ? "opacity-60" : ""}`} data-testid="composer">
        <div className="relative rounded-lg border border-slate-300 bg-white focus-within:border-indigo-400">
          {showFormatting && editor && <FormattingBar editor={editor} />}
          <div
            className={sending ? "pointer-events-none opacity-50" : ""}
            onClick={() => editor?.commands.focus()}
          >
            <EditorContent editor={editor} />
          </div>
          <AttachmentRow
            entries={attachments}
            onRemove={(id) => setAttachments((row) => row.filter((e) => e.id !== id))}
          />
          <div className="flex items-center gap-0.5 px-2 pb-1.5">
            <div className="relative">
              <button
                type="button"
                title={t("attachFile")}
                aria-label={t("attachFile")}
                disabled={disabled}
                onClick={() => setPopover((p) => (p === "attachMenu" ? null : "attachMenu"))}
                className="mr-1 flex h-6 w-6 items-center justify-center rounded-full bg-slate-100 text-slate-600 hover:bg-slate-200"
              >
                <Plus className="h-4 w-4" />
              </button>
              {popover === "attachMenu" && (
                <AttachMenu
                  onClose={() => setPopover(null)}
                  onComputer={() => {
                    setPopover(null);
                    fileInput.current?.click();
                  }}
                  onDocument={() => setPopover("documents")}
                  onSnippet={() => {
                    setPopover(null);
                    setSnippetOpen(true);
                  }}
                />
              )}
            </div>
            <button
              type="button"
              className={`${toolButton} ${showFormatting ? "bg-slate-100 text-slate-800" : ""}`}
              title={showFormatting ? t("hideFormatting") : t("formatting")}
              aria-label={showFormatting ? t("hideFormatting") : t("formatting")}
              aria-pressed={showFormatting}
              onClick={() => setShowFormatting((v) => !v)}
            >
              <Type className="h-4 w-4" />
            </button>
            <ToolButton
              title="Emoji"
              disabled={disabled}
              onClick={() => setPopover((p) => (p === "emoji" ? null : "emoji"))}
            >
              <Smile className="h-4 w-4" />
            </ToolButton>
            <ToolButton title="Mention" disabled={disabled} onClick={() => insertAtCursor("@")}>
              <AtSign className="h-4 w-4" />
            </ToolButton>
            <ToolButton title="Document" disabled={disabled} onClick={() => insertAtCursor("+")}>
              <FileText className="h-4 w-4" />
            </ToolButton>
            <span className="mx-1 h-5 w-px bg-slate-200" aria-hidden />
            <ToolButton
              title={t("attachFile")}
              disabled={disabled}
              onClick={() => fileInput.current?.click()}
            >
              <Paperclip className="h-4 w-4" />
            </ToolButton>
            <button
              type="button"
              title={translate("common.send")}
              aria-label={translate("common.send")}
              disabled={!canSend}
              onClick={() => void send()}
              data-testid="composer-send"
              className={`ml-auto flex h-8 w-8 items-center justify-center rounded-md ${
                canSend
                  ? "bg-indigo-600 text-white hover:bg-indigo-700"
                  : "bg-slate-200 text-slate-400"
              }`}
            >
              <SendHorizontal className="h-4 w-4" />
            </button>
          </div>
          {popover === "emoji" && (
            <EmojiPicker
              className="absolute bottom-full left-2 z-30 mb-2"
              onSelect={(emoji) => {
                insertAtCursor(emoji);
                setPopover(null);
              }}
              onClose={() => setPopover(null)}
            />
          )}
          {popover === "documents" && (
            <DocumentPicker
              source={documentSource}
              onChoose={(doc) => {
                addDocument(doc);
                setPopover(null);
                editor?.commands.focus();
              }}
              onClose={() => setPopover(null)}
            />
          )}
        </div>
        <input
          ref={fileInput}
          type="file"
          multiple
          hidden
          data-testid="composer-file-input"
          onChange={(event) => {
            addFiles(Array.from(event.target.files ?? []));
            // The same file can be chosen again later.
            event.target.value = "";
          }}
        />
        <SnippetDialog
          open={snippetOpen}
          create={createSnippet}
          onCreated={addDocument}
          onClose={() => setSnippetOpen(false)}
        />
        <SuggestionPopup hub={hub} />
      </div>
    );
  }),
);

function ToolButton({
  title,
  disabled,
  onClick,
  children,
}: {
  title: string;
  disabled: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className="rounded-md p-1.5 text-slate-500 hover:bg-slate-100 hover:text-slate-700 disabled:opacity-40"
      title={title}
      aria-label={title}
      disabled={disabled}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

function AttachMenu({
  onClose,
  onComputer,
  onDocument,
  onSnippet,
}: {
  onClose: () => void;
  onComputer: () => void;
  onDocument: () => void;
  onSnippet: () => void;
}) {
  const menu = useRef<HTMLDivElement>(null);
  useDismiss(menu, onClose, { escape: false });
  const row = "block w-full px-3 py-1.5 text-left text-sm text-slate-700 hover:bg-slate-50";
  return (
    <div
      ref={menu}
      role="menu"
      className="absolute bottom-full left-0 z-30 mb-2 w-64 rounded-lg border border-slate-200 bg-white py-1 shadow-lg"
    >
      <button type="button" role="menuitem" className={row} onClick={onComputer}>
        {translate("common.composer.uploadComputer")}
      </button>
      <button type="button" role="menuitem" className={row} onClick={onDocument}>
        {translate("common.composer.chooseDocument")}
      </button>
      <button type="button" role="menuitem" className={row} onClick={onSnippet}>
        {translate("common.composer.textSnippet")}
      </button>
    </div>
  );
}

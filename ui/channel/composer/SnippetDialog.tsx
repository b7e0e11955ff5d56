// The dialog that turns a typed text into a workspace document to attach.

import { useEffect, useRef, useState, type FormEvent } from "react";
import { ModalDialog } from "../../common/ModalDialog";
import type { Document } from "../../api/types";
import { translate } from "../../i18n";

export const SNIPPET_FOCUS_DELAY_MS = 100;

export type CreateSnippet = (body: { name?: string; content: string }) => Promise<Document>;

interface Props {
  open: boolean;
  create: CreateSnippet;
  onCreated: (doc: Document) => void;
  onClose: () => void;
}

export function SnippetDialog({ open, create, onCreated, onClose }: Props) {
  const [name, setName] = useState("");
  const [content, setContent] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const area = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    if (!open) return;
    const timer = setTimeout(() => area.current?.focus(), SNIPPET_FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [open]);

  const close = () => {
    setName("");
    setContent("");
    setError(null);
    onClose();
  };

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (!content.trim() || busy) return;
    setBusy(true);
    setError(null);
    try {
      const trimmed = name.trim();
      const doc = await create(trimmed ? { name: trimmed, content } : { content });
      onCreated(doc);
      close();
    } catch (failure) {
      setError((failure instanceof Error && failure.message) || "An error occurred");
    } finally {
      setBusy(false);
    }
  };

  const t = (key: string) => translate(`common.composer.${key}`);
  return (
    <ModalDialog
      open={open}
      onClose={close}
      size="lg"
      title={t("textSnippet")}
      footer={
        <div className="flex justify-end gap-2">
          <button
            type="button"
            onClick={close}
            className="rounded-md px-3 py-1.5 text-sm text-slate-600 hover:bg-slate-100"
          >
            {translate("common.detailsCancel")}
          </button>
          <button
            type="button"
            onClick={() => void submit()}
            disabled={!content.trim() || busy}
            className="rounded-md bg-indigo-600 px-3 py-1.5 text-sm font-medium text-white disabled:opacity-50"
          >
            {busy ? "..." : t("createSnippet")}
          </button>
        </div>
      }
    >
      <form
        onSubmit={(event) => void submit(event)}
        className="flex flex-col gap-3"
        data-testid="snippet-dialog"
      >
        {error && (
          <div className="rounded border border-red-200 bg-red-50 px-3 py-2 text-sm text-red-700">
            {error}
          </div>
        )}
        <label className="flex flex-col gap-1 text-sm text-slate-700">
          {t("snippetName")}
          <input
            value={name}
            onChange={(event) => setName(event.target.value)}
            placeholder={t("snippetNamePlaceholder")}
            className="rounded border border-slate-300 px-2 py-1 outline-none focus:border-indigo-500"
          />
        </label>
        <label className="flex flex-col gap-1 text-sm text-slate-700">
          {t("snippetContent")}
          <textarea
            ref={area}
            rows={12}
            value={content}
            onChange={(event) => setContent(event.target.value)}
            placeholder={t("snippetContentPlaceholder")}
            className="rounded border border-slate-300 px-2 py-1 font-mono text-sm outline-none focus:border-indigo-500"
          />
        </label>
      </form>
    </ModalDialog>
  );
}

import { memo } from "react";
import { File as FileIcon, FileText, Image as ImageIcon } from "lucide-react";
import type { Attachment } from "../../api/types";
import { useOptionalApi } from "../../api/context";
import { formatFileSize } from "../../common/formatFileSize";
import { isImage, previewedFileOf, type PreviewedFile } from "./attachmentView";

/** One attachment under a message: a button that opens the preview. */
export const AttachmentTile = memo(function AttachmentTile({
  attachment,
  onOpen,
}: {
  attachment: Attachment;
  onOpen: (file: PreviewedFile) => void;
}) {
  const file = previewedFileOf(attachment, useOptionalApi()?.baseUrl ?? "");
  if (isImage(file) && file.url) {
    return (
      <button
        type="button"
        onClick={() => onOpen(file)}
        className="block max-w-[20rem] overflow-hidden rounded-lg border border-slate-200 text-left hover:border-slate-300"
        data-testid="attachment-tile"
      >
        <img
          src={file.previewUrl || file.url}
          alt={file.name || "image"}
          className="max-h-[15rem] object-contain"
        />
        {file.name ? (
          <span className="block truncate px-2 py-1 text-xs text-slate-500">{file.name}</span>
        ) : null}
      </button>
    );
  }
  const Icon = isImage(file)
    ? ImageIcon
    : /pdf|document|text/.test(file.contentType)
      ? FileText
      : FileIcon;
  const tone = isImage(file)
    ? "text-green-600"
    : /pdf|document|text/.test(file.contentType)
      ? "text-blue-600"
      : "text-slate-500";
  return (
    <button
      type="button"
      onClick={() => onOpen(file)}
      className="flex max-w-[20rem] items-center gap-2 rounded-lg border border-slate-200 p-2 text-left hover:bg-slate-50"
      data-testid="attachment-tile"
    >
      {file.previewUrl ? (
        <img src={file.previewUrl} alt="" className="h-10 w-10 rounded object-cover" />
      ) : (
        <Icon className={`h-6 w-6 shrink-0 ${tone}`} aria-hidden="true" />
      )}
      <span className="min-w-0">
        <span className="block truncate text-sm text-slate-800">{file.name || "File"}</span>
        {typeof file.size === "number" ? (
          <span className="text-xs text-slate-500">{formatFileSize(file.size)}</span>
        ) : null}
      </span>
    </button>
  );
});

// The row of pending attachments under the editor.

import { File as FileIcon, FileText, Image, Loader2, X } from "lucide-react";
import { formatFileSize } from "../../common/formatFileSize";
import { translate } from "../../i18n";
import { attachmentIconKind, type PendingAttachment } from "./attachments";

function EntryIcon({ contentType }: { contentType?: string | null }) {
  switch (attachmentIconKind(contentType)) {
    case "image":
      return <Image className="h-4 w-4 shrink-0 text-green-600" aria-hidden />;
    case "document":
      return <FileText className="h-4 w-4 shrink-0 text-blue-600" aria-hidden />;
    default:
      return <FileIcon className="h-4 w-4 shrink-0 text-slate-500" aria-hidden />;
  }
}

export function AttachmentRow({
  entries,
  onRemove,
}: {
  entries: readonly PendingAttachment[];
  onRemove: (id: string) => void;
}) {
  if (entries.length === 0) return null;
  return (
    <div className="flex gap-2 overflow-x-auto px-3 pb-2" data-testid="attachment-row">
      {entries.map((entry, index) => (
        <div
          key={`${entry.id}-${index}`}
          data-testid="pending-attachment"
          data-uploading={entry.uploading || undefined}
          className="relative flex max-w-[12rem] shrink-0 items-center gap-2 overflow-hidden rounded-md border border-slate-200 bg-slate-50 py-1.5 pl-2 pr-1 text-xs"
        >
          <EntryIcon contentType={entry.contentType} />
          <span className="min-w-0 flex-1">
            <span className="block truncate font-medium text-slate-800">{entry.name}</span>
            {entry.size != null && (
              <span className="block text-slate-400">{formatFileSize(entry.size)}</span>
            )}
          </span>
          {entry.uploading ? (
            <Loader2 className="h-4 w-4 shrink-0 animate-spin text-indigo-500" aria-hidden />
          ) : (
            <button
              type="button"
              title={translate("common.composer.removeAttachment")}
              aria-label={translate("common.composer.removeAttachment")}
              onClick={() => onRemove(entry.id)}
              className="shrink-0 rounded p-0.5 text-slate-400 hover:bg-slate-200 hover:text-slate-700"
            >
              <X className="h-3.5 w-3.5" />
            </button>
          )}
          {entry.uploading && (
            <span
              className="absolute bottom-0 left-0 h-0.5 bg-indigo-500 transition-[width]"
              style={{ width: `${entry.progress}%` }}
              role="progressbar"
              aria-valuenow={entry.progress}
              aria-valuemin={0}
              aria-valuemax={100}
            />
          )}
        </div>
      ))}
    </div>
  );
}

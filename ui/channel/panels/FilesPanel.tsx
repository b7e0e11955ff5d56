import { useCallback, useState } from "react";
import { ExternalLink, File as FileIcon, FileText, Image as ImageIcon } from "lucide-react";
import { useApi } from "../../api/context";
import { translate } from "../../i18n";
import { AttachmentPreview } from "../message/AttachmentPreview";
import { isImage, previewedFileOf, type PreviewedFile } from "../message/attachmentView";
import { panelFileSize } from "./fileSizeText";
import { useLoaded } from "./useLoaded";

/** The documents tab: every file shared in the channel, searchable by name. */
export function FilesPanel({
  channelId,
  attachmentsVersion = 0,
}: {
  channelId: string;
  attachmentsVersion?: number;
}) {
  const api = useApi();
  const { items, loading } = useLoaded(
    () => api.channels.attachments(channelId).then((answer) => answer.attachments ?? []),
    `${channelId}:${attachmentsVersion}`,
  );
  const [search, setSearch] = useState("");
  const [preview, setPreview] = useState<PreviewedFile | null>(null);
  const closePreview = useCallback(() => setPreview(null), []);
  const wanted = search.trim().toLowerCase();
  const shown = wanted
    ? items.filter((file) => (file.name ?? "").toLowerCase().includes(wanted))
    : items;
  return (
    <div
      className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto p-5"
      data-testid="files-panel"
    >
      <input
        value={search}
        onChange={(event) => setSearch(event.target.value)}
        placeholder={translate("common.searchDocuments", {
          defaultValue: "Rechercher des documents...",
        })}
        className="rounded-md border border-slate-200 px-3 py-1.5 text-sm outline-none focus:border-indigo-400"
      />
      {loading && items.length === 0 ? (
        <ul className="flex flex-col gap-2" aria-hidden="true">
          {[0, 1, 2, 3, 4].map((i) => (
            <li key={i} className="h-12 animate-pulse rounded-lg bg-slate-100" />
          ))}
        </ul>
      ) : shown.length === 0 ? (
        <div className="flex flex-col items-center gap-2 py-12 text-sm text-slate-400">
          <FileIcon className="h-8 w-8" aria-hidden="true" />
          {translate("common.noDocuments", { defaultValue: "Aucun document partagé" })}
        </div>
      ) : (
        <ul className="flex flex-col gap-1">
          {shown.map((attachment) => {
            const file = previewedFileOf(attachment, api.baseUrl);
            const Icon = isImage(file)
              ? ImageIcon
              : /pdf|document/.test(file.contentType)
                ? FileText
                : FileIcon;
            const tone = isImage(file)
              ? "text-blue-500"
              : /pdf|document/.test(file.contentType)
                ? "text-red-500"
                : "text-slate-400";
            const size = panelFileSize(attachment.size);
            return (
              <li
                key={attachment.id}
                className="group flex items-center gap-3 rounded-lg px-2 py-1.5 hover:bg-slate-50"
              >
                <button
                  type="button"
                  onClick={() => setPreview(file)}
                  className="flex min-w-0 flex-1 items-center gap-3 text-left"
                >
                  <span className="flex h-10 w-10 shrink-0 items-center justify-center overflow-hidden rounded-md bg-slate-100">
                    {file.previewUrl ? (
                      <img src={file.previewUrl} alt="" className="h-full w-full object-cover" />
                    ) : (
                      <Icon className={`h-5 w-5 ${tone}`} aria-hidden="true" />
                    )}
                  </span>
                  <span className="min-w-0">
                    <span className="block truncate text-sm font-medium text-slate-800">
                      {attachment.name ||
                        translate("common.documents", { defaultValue: "Documents" })}
                    </span>
                    <span className="block truncate text-xs text-slate-500">
                      {translate("common.sharedBy", {
                        name: attachment.sharedBy ?? "",
                        defaultValue: `Partagé par ${attachment.sharedBy ?? ""}`,
                      })}
                      {size ? ` · ${size}` : ""}
                    </span>
                  </span>
                </button>
                {attachment.attachableId ? (
                  <a
                    href={`/documents/files/${attachment.attachableId}`}
                    title={translate("common.openInFilvane", {
                      defaultValue: "Ouvrir dans Filvane",
                    })}
                    className="invisible rounded p-1 text-slate-400 group-hover:visible hover:text-slate-700"
                  >
                    <ExternalLink className="h-4 w-4" aria-hidden="true" />
                  </a>
                ) : null}
              </li>
            );
          })}
        </ul>
      )}
      <AttachmentPreview file={preview} onClose={closePreview} />
    </div>
  );
}

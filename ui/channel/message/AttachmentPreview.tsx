import { useState } from "react";
import { createPortal } from "react-dom";
import { Download, ExternalLink, X } from "lucide-react";
import { formatFileSize } from "../../common/formatFileSize";
import { useModalLayer } from "../../common/useModalLayer";
import { translate } from "../../i18n";
import { isImage, type PreviewedFile } from "./attachmentView";
import { fitPicture, naturalSizeOf, type Size } from "./imageBox";

// A small picture is shown large enough to look at (its longer side at least this), never
// beyond 90 % of the window's width and 85 % of its height.
const PREVIEW_SMALLEST_LONG_SIDE = 320;

/** The full-window look at one file; Escape or a click on the dark background closes it. */
export function AttachmentPreview({
  file,
  onClose,
}: {
  file: PreviewedFile | null;
  onClose: () => void;
}) {
  useModalLayer(file !== null, onClose);

  if (!file) return null;
  const layer = document.getElementById("modal-portal") ?? document.body;
  const picture = isImage(file) ? file.url || file.previewUrl : file.previewUrl;
  const name = file.name || translate("common.documents", { defaultValue: "Documents" });
  const openLabel = translate("common.openInFilvane", { defaultValue: "Ouvrir dans Filvane" });
  const downloadLabel = translate("common.download", { defaultValue: "Télécharger" });
  const links = (large: boolean) => {
    const style = large
      ? "inline-flex items-center gap-2 rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium text-white hover:bg-indigo-700"
      : "inline-flex items-center gap-1 rounded px-2 py-1 text-sm text-white/90 hover:bg-white/10";
    return (
      <>
        {file.attachableId ? (
          <a href={`/documents/files/${file.attachableId}`} className={style}>
            <ExternalLink className="h-4 w-4" aria-hidden="true" />
            {openLabel}
          </a>
        ) : null}
        {file.url ? (
          <a href={file.url} className={style}>
            <Download className="h-4 w-4" aria-hidden="true" />
            {downloadLabel}
          </a>
        ) : null}
      </>
    );
  };
  return createPortal(
    <div
      className="fixed inset-0 z-[60] flex flex-col bg-black/80 backdrop-blur-sm"
      data-testid="attachment-preview"
      role="dialog"
      aria-modal="true"
      aria-label={name}
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="flex shrink-0 items-center gap-3 px-4 py-3 text-white">
        <span className="min-w-0 flex-1 truncate font-medium">{name}</span>
        {file.size && file.size > 0 ? (
          <span className="text-sm text-white/70">{formatFileSize(file.size)}</span>
        ) : null}
        {links(false)}
        <button
          type="button"
          onClick={onClose}
          aria-label={translate("common.close", { defaultValue: "Fermer" })}
          className="rounded p-1 text-white/90 hover:bg-white/10"
        >
          <X className="h-5 w-5" />
        </button>
      </div>
      <div
        className="flex min-h-0 flex-1 items-center justify-center p-4"
        onClick={(event) => {
          if (event.target === event.currentTarget) onClose();
        }}
      >
        {picture ? (
          <PreviewPicture src={picture} alt={name} />
        ) : (
          <div className="flex flex-col items-center gap-3 rounded-xl bg-white p-8 text-center">
            <p className="font-medium text-slate-900">{name}</p>
            <p className="text-sm text-slate-500">
              {translate("common.noPreviewAvailable", { defaultValue: "Aucun aperçu disponible" })}
            </p>
            <div className="flex gap-2 [&_a]:text-white">{links(true)}</div>
          </div>
        )}
      </div>
    </div>,
    layer,
  );
}

function PreviewPicture({ src, alt }: { src: string; alt: string }) {
  const [drawn, setDrawn] = useState<Size | null>(null);
  return (
    <img
      src={src}
      alt={alt}
      onLoad={(event) => {
        const natural = naturalSizeOf(event.currentTarget);
        if (!natural) return;
        const bound = { width: window.innerWidth * 0.9, height: window.innerHeight * 0.85 };
        setDrawn(fitPicture(natural, bound, PREVIEW_SMALLEST_LONG_SIDE));
      }}
      className="max-h-[85vh] max-w-[90vw] object-contain"
      style={drawn ? { width: drawn.width, height: drawn.height } : undefined}
    />
  );
}

import { memo, useCallback, useState, type SyntheticEvent } from "react";
import { File as FileIcon, FileText, Image as ImageIcon } from "lucide-react";
import type { Attachment } from "../../api/types";
import { useOptionalApi } from "../../api/context";
import { formatFileSize } from "../../common/formatFileSize";
import { isImage, previewedFileOf, type PreviewedFile } from "./attachmentView";
import {
  fitPicture,
  frameForLoaded,
  naturalSizeOf,
  rem,
  TILE_BOUND,
  UNKNOWN_FRAME,
  type Size,
} from "./imageBox";

/** One attachment under a message: a button that opens the preview. */
export const AttachmentTile = memo(function AttachmentTile({
  attachment,
  onOpen,
}: {
  attachment: Attachment;
  onOpen: (file: PreviewedFile) => void;
}) {
  const file = previewedFileOf(attachment, useOptionalApi()?.baseUrl ?? "");
  if (isImage(file) && file.url) return <PictureTile file={file} onOpen={onOpen} />;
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

/**
 * A picture under a message, whole and in proportion, at most 20 × 15 rem. Its height is fixed
 * before the picture loads (from its stated size, else a standard frame), so the row never jumps.
 */
function PictureTile({
  file,
  onOpen,
}: {
  file: PreviewedFile;
  onOpen: (file: PreviewedFile) => void;
}) {
  const [loaded, setLoaded] = useState<Size | null>(null);
  const [failed, setFailed] = useState(false);
  const stated = file.pictureSize ? fitPicture(file.pictureSize, TILE_BOUND) : null;
  const frame = stated ?? (loaded ? frameForLoaded(loaded) : UNKNOWN_FRAME);
  const drawn = stated ?? (loaded ? fitPicture(loaded, frame, frame.height) : null);
  const onLoad = useCallback(
    (event: SyntheticEvent<HTMLImageElement>) => setLoaded(naturalSizeOf(event.currentTarget)),
    [],
  );
  return (
    <button
      type="button"
      onClick={() => onOpen(file)}
      className="block w-fit max-w-full overflow-hidden rounded-lg border border-slate-200 text-left hover:border-slate-300"
      data-testid="attachment-tile"
    >
      <span
        className="flex max-w-full items-center justify-center overflow-hidden bg-slate-100"
        style={{ width: rem(frame.width), height: rem(frame.height) }}
        data-testid="attachment-picture-frame"
      >
        {failed ? (
          <ImageIcon className="h-8 w-8 text-slate-400" aria-label={file.name || "image"} />
        ) : (
          <img
            src={file.previewUrl || file.url}
            alt={file.name || "image"}
            onLoad={onLoad}
            onError={() => setFailed(true)}
            className="max-h-full max-w-full object-contain"
            // Hidden until its drawn size is known: no flash at the picture's own size.
            style={
              drawn
                ? { width: rem(drawn.width), height: rem(drawn.height) }
                : { width: rem(frame.width), height: rem(frame.height), opacity: 0 }
            }
          />
        )}
      </span>
      {file.name ? (
        // As wide as the picture, never wider: a long name is cut rather than widening the tile.
        <span className="block w-0 min-w-full truncate px-2 py-1 text-xs text-slate-500">
          {file.name}
        </span>
      ) : null}
    </button>
  );
}

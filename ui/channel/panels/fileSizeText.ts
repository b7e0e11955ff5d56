import { formatFileSize } from "../../common/formatFileSize";

/**
 * The files panel's size text: the shared format, except kilobytes with one decimal ("1.5 KB",
 * where a message's tile says "2 KB"); empty for no size or zero.
 */
export function panelFileSize(bytes: number | null | undefined): string {
  if (!bytes) return "";
  if (bytes >= 1024 && bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`;
  return formatFileSize(bytes);
}

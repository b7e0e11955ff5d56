import type { Attachment } from "../../api/types";
import { resolveServerUrl } from "../../api/records";
import { statedSizeOf, type Size } from "./imageBox";

/** What a tile and the preview need of an attachment, addresses made absolute. */
export interface PreviewedFile {
  name: string;
  url: string;
  previewUrl: string;
  contentType: string;
  size?: number | null;
  attachableId?: string | null;
  /** The picture's own size, when the server says it. */
  pictureSize?: Size | null;
}

export function previewedFileOf(attachment: Attachment, baseUrl: string): PreviewedFile {
  return {
    name: attachment.name ?? "",
    url: attachment.url ? resolveServerUrl(attachment.url, baseUrl) : "",
    previewUrl: attachment.previewUrl ? resolveServerUrl(attachment.previewUrl, baseUrl) : "",
    contentType: attachment.contentType ?? "",
    size: attachment.size,
    attachableId: attachment.attachableId,
    pictureSize: statedSizeOf(attachment),
  };
}

export const isImage = (file: Pick<PreviewedFile, "contentType">) =>
  file.contentType.startsWith("image/");

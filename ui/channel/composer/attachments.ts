// The composer's attachment row: local files to upload and documents already on the server.

import type { Document } from "../../api/types";
import { apiPath } from "../../api/paths";
import { DEFAULT_UPLOAD_TIMEOUT_MS } from "../../api/client";

export interface PendingAttachment {
  id: string;
  name: string;
  type: "upload" | "existing";
  file?: File;
  size?: number | null;
  contentType?: string | null;
  attachableId?: string;
  uploading: boolean;
  progress: number;
}

export function uploadEntry(file: File, now = Date.now()): PendingAttachment {
  return {
    id: `upload-${now}-${Math.random().toString(36).slice(2)}`,
    name: file.name,
    type: "upload",
    file,
    size: file.size,
    contentType: file.type || null,
    uploading: false,
    progress: 0,
  };
}

export function existingEntry(doc: Pick<Document, "id" | "name" | "size" | "contentType">) {
  const entry: PendingAttachment = {
    id: `doc-${doc.id}`,
    name: doc.name,
    type: "existing",
    size: doc.size ?? null,
    contentType: doc.contentType ?? null,
    attachableId: doc.id,
    uploading: false,
    progress: 0,
  };
  return entry;
}

export type AttachmentIconKind = "image" | "document" | "file";

export function attachmentIconKind(contentType: string | null | undefined): AttachmentIconKind {
  const type = contentType ?? "";
  if (type.startsWith("image/")) return "image";
  if (/pdf|document|text/.test(type)) return "document";
  return "file";
}

/** Uploads one file; `onProgress` gets whole percents. Resolves with the server's id. */
export type Uploader = (file: File, onProgress: (percent: number) => void) => Promise<string>;

/**
 * Every upload at once; a failed one counts as no id. Resolves, in row order, with the ids of the
 * existing documents followed by those of the successful uploads.
 */
export async function collectAttachmentIds(
  entries: readonly PendingAttachment[],
  upload: Uploader,
  onProgress: (entryId: string, percent: number) => void,
): Promise<string[]> {
  const existing = entries
    .filter((e) => e.type === "existing" && e.attachableId)
    .map((e) => e.attachableId as string);
  const uploads = entries.filter((e) => e.type === "upload" && e.file);
  const settled = await Promise.allSettled(
    uploads.map((e) => upload(e.file as File, (percent) => onProgress(e.id, percent))),
  );
  const uploaded = settled.flatMap((r) => (r.status === "fulfilled" && r.value ? [r.value] : []));
  return [...existing, ...uploaded];
}

export class UploadError extends Error {
  constructor(readonly status: number) {
    super(`Upload failed with status ${status}`);
  }
}

/**
 * The multipart upload with real progress: a fetch body reports none, so this one exchange goes
 * through XMLHttpRequest, with the same bearer token, field name and time limit as the client.
 */
export function xhrUpload(
  file: File,
  onProgress: (percent: number) => void,
  { baseUrl, token }: { baseUrl: string; token: string | null },
): Promise<string> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open("POST", baseUrl + apiPath`/uploads`);
    xhr.timeout = DEFAULT_UPLOAD_TIMEOUT_MS;
    xhr.setRequestHeader("Accept", "application/json");
    if (token) xhr.setRequestHeader("Authorization", `Bearer ${token}`);
    xhr.upload.onprogress = (event) => {
      if (event.lengthComputable && event.total > 0) {
        onProgress(Math.min(100, Math.round((event.loaded / event.total) * 100)));
      }
    };
    xhr.onload = () => {
      if (xhr.status < 200 || xhr.status >= 300) {
        reject(new UploadError(xhr.status));
        return;
      }
      try {
        const answer = JSON.parse(xhr.responseText) as { id?: string };
        if (answer?.id) resolve(answer.id);
        else reject(new UploadError(xhr.status));
      } catch {
        reject(new UploadError(xhr.status));
      }
    };
    xhr.onerror = () => reject(new UploadError(0));
    xhr.ontimeout = () => reject(new UploadError(0));
    const form = new FormData();
    form.append("file", file);
    xhr.send(form);
  });
}

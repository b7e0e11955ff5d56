import type { DocumentEntry, Id } from "../../api/types";

/** Where a listing is read: a folder, a workspace's root, or (neither) the list of workspaces. */
export interface DocumentPlace {
  folderId?: Id;
  workspaceId?: Id;
}

export function placeOf(entry: Pick<DocumentEntry, "id" | "kind">): DocumentPlace {
  return entry.kind === "workspace" ? { workspaceId: entry.id } : { folderId: entry.id };
}

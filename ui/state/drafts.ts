// Composer drafts are kept in local storage under "norvex_draft_" + channel id, or
// + channel id + "_" + parent message id for a thread reply.

import type { Id } from "../api/types";
import type { KeyValueStorage } from "./localStorage";
import type { IdMap } from "./immutable";

export const DRAFT_KEY_PREFIX = "norvex_draft_";

export function draftKey(channelId: Id, parentId?: Id | null): string {
  return parentId
    ? `${DRAFT_KEY_PREFIX}${channelId}_${parentId}`
    : `${DRAFT_KEY_PREFIX}${channelId}`;
}

/** Every non-empty draft found in storage. */
export function readDraftsFromStorage(storage: KeyValueStorage): Record<string, string> {
  const drafts: Record<string, string> = {};
  for (const key of storage.keys()) {
    if (!key.startsWith(DRAFT_KEY_PREFIX)) continue;
    const value = storage.getItem(key);
    if (value) drafts[key] = value;
  }
  return drafts;
}

const CHANNEL_ID_AFTER_PREFIX = new RegExp(`^${DRAFT_KEY_PREFIX}([a-f0-9-]+)`);

/** The channels that hold drafts, each once, in the order of their first draft. */
export function draftChannelIdsOf(drafts: IdMap<string>): Id[] {
  const ids = new Set<Id>();
  for (const key of Object.keys(drafts)) {
    const match = CHANNEL_ID_AFTER_PREFIX.exec(key);
    if (match) ids.add(match[1]);
  }
  return [...ids];
}

/** The stored draft under `key`, or null. */
export function readDraft(key: string): string | null {
  try {
    return globalThis.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Writes a non-blank draft, removes a blank one. */
export function writeDraft(key: string, text: string): void {
  try {
    if (text.trim()) globalThis.localStorage.setItem(key, text);
    else globalThis.localStorage.removeItem(key);
  } catch (error) {
    console.warn("[storage] draft not saved:", error);
  }
}

// The page the user had open, reopened at the next start. Only the frame's own routes are kept;
// "/" is never stored (it only leads elsewhere).

export const LAST_PAGE_KEY = "norvex_last_page";

const PAGES = new Set(["/unread", "/drafts", "/browse"]);
const CHANNEL_PATH = /^\/channels\/([0-9a-f-]{36})$/i;

export type LastPage = { kind: "page"; path: string } | { kind: "channel"; channelId: string };

export function lastPageOf(path: string): LastPage | null {
  if (PAGES.has(path)) return { kind: "page", path };
  const match = CHANNEL_PATH.exec(path);
  return match ? { kind: "channel", channelId: match[1].toLowerCase() } : null;
}

export function rememberLastPage(path: string, storage: Storage | null = safeStorage()): void {
  if (!lastPageOf(path)) return;
  try {
    storage?.setItem(LAST_PAGE_KEY, path);
  } catch {
    // Not reopening the page next time is all that is lost.
  }
}

export function readLastPage(storage: Storage | null = safeStorage()): LastPage | null {
  try {
    const path = storage?.getItem(LAST_PAGE_KEY);
    return path ? lastPageOf(path) : null;
  } catch {
    return null;
  }
}

/**
 * Where the landing view goes: the remembered page, or the remembered channel while it is still
 * in the list; otherwise the first channel (null while the list is empty).
 */
export function landingTarget(
  remembered: LastPage | null,
  channelIds: readonly string[],
): string | null {
  if (remembered?.kind === "page") return remembered.path;
  if (channelIds.length === 0) return null;
  if (remembered?.kind === "channel" && channelIds.includes(remembered.channelId)) {
    return `/channels/${remembered.channelId}`;
  }
  return `/channels/${channelIds[0]}`;
}

function safeStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

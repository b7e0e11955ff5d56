// The last five searches that led somewhere, newest first, kept in local storage.

export const RECENT_SEARCHES_KEY = "norvex_recent_searches";
export const RECENT_SEARCHES_KEPT = 5;

export function readRecentSearches(storage: Storage | null = safeStorage()): string[] {
  try {
    const raw = storage?.getItem(RECENT_SEARCHES_KEY);
    if (!raw) return [];
    const parsed: unknown = JSON.parse(raw);
    if (!Array.isArray(parsed)) return [];
    return parsed.filter((entry): entry is string => typeof entry === "string");
  } catch {
    return [];
  }
}

/** Puts `query` (trimmed) first, without duplicate, keeps five and stores the list. */
export function rememberSearch(query: string, storage: Storage | null = safeStorage()): string[] {
  const text = query.trim();
  const current = readRecentSearches(storage);
  if (text === "") return current;
  const next = [text, ...current.filter((entry) => entry !== text)].slice(0, RECENT_SEARCHES_KEPT);
  try {
    storage?.setItem(RECENT_SEARCHES_KEY, JSON.stringify(next));
  } catch {
    // A full or refused storage only loses the memory of this search.
  }
  return next;
}

export function clearRecentSearches(storage: Storage | null = safeStorage()): void {
  try {
    storage?.removeItem(RECENT_SEARCHES_KEY);
  } catch {
    // Nothing stored can be lost here.
  }
}

function safeStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

// The one door to the web view's local storage for the stores.

export interface KeyValueStorage {
  keys(): string[];
  getItem(key: string): string | null;
}

/** The page's local storage; reads nothing when storage is unavailable or refused. */
export const browserStorage: KeyValueStorage = {
  keys() {
    try {
      const storage = globalThis.localStorage;
      const keys: string[] = [];
      for (let index = 0; index < storage.length; index += 1) {
        const key = storage.key(index);
        if (key !== null) keys.push(key);
      }
      return keys;
    } catch {
      return [];
    }
  },
  getItem(key) {
    try {
      return globalThis.localStorage.getItem(key);
    } catch {
      return null;
    }
  },
};

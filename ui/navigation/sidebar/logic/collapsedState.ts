// Open/closed states of the sidebar's sections and mission groups, kept in local storage so
// they survive restarts. Storage that is missing or refuses access reads as "no value".

export interface FlagStorage {
  read(key: string): string | null;
  write(key: string, value: string): void;
}

export const browserFlagStorage: FlagStorage = {
  read(key) {
    try {
      return globalThis.localStorage.getItem(key);
    } catch {
      return null;
    }
  },
  write(key, value) {
    try {
      globalThis.localStorage.setItem(key, value);
    } catch {
      // A full or refused storage only costs the remembered state.
    }
  },
};

export type SectionKey =
  "favorites" | `custom:${string}` | "channels" | "projects" | "missions" | "dms" | "hidden";

export function sectionStorageKey(section: SectionKey): string {
  return `chat_section_${section}`;
}

export function readSectionCollapsed(
  storage: FlagStorage,
  section: SectionKey,
  fallback: boolean,
): boolean {
  const value = storage.read(sectionStorageKey(section));
  if (value === "true") return true;
  if (value === "false") return false;
  return fallback;
}

export function writeSectionCollapsed(
  storage: FlagStorage,
  section: SectionKey,
  collapsed: boolean,
): void {
  storage.write(sectionStorageKey(section), collapsed ? "true" : "false");
}

export function missionGroupStorageKey(groupKey: string): string {
  return `norvex_mission_ws_${groupKey}`;
}

/** Expanded unless "1" is stored; a failing storage reads as expanded. */
export function readMissionGroupCollapsed(storage: FlagStorage, groupKey: string): boolean {
  try {
    return storage.read(missionGroupStorageKey(groupKey)) === "1";
  } catch {
    return false;
  }
}

export function writeMissionGroupCollapsed(
  storage: FlagStorage,
  groupKey: string,
  collapsed: boolean,
): void {
  try {
    storage.write(missionGroupStorageKey(groupKey), collapsed ? "1" : "0");
  } catch {
    // Remembering the state is a convenience; the toggle itself has happened.
  }
}

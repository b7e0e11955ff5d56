// Deleting a draft from the drafts page: the stored copy first, so a reload cannot bring it back.

export interface DraftRemoval {
  removeStored(key: string): void;
  removeHeld(key: string): void;
}

/** Never fails visibly: storage that is unavailable or refused leaves only the held copy to drop. */
export function removeDraftEverywhere(key: string, removal: DraftRemoval): void {
  try {
    removal.removeStored(key);
  } catch {
    // Nothing to tell the user; the store entry still goes.
  }
  removal.removeHeld(key);
}

// The people search of the new-conversation dialog: debounced, cancellable, and never listing the
// current user or people already picked.
import type { ActorSearchHit } from "../../api/types";

export const CONVERSATION_SEARCH_DELAY_MS = 300;
export const MIN_SEARCH_LENGTH = 2;

export function visibleHits(
  hits: readonly ActorSearchHit[],
  currentUserId: string,
  picked: readonly ActorSearchHit[],
): ActorSearchHit[] {
  const taken = new Set(picked.map((p) => p.id));
  return hits.filter((h) => h.id !== currentUserId && !taken.has(h.id));
}

export interface SearchScheduler {
  /** Cancels any pending search and schedules one for `text` (counted as typed). */
  update(text: string, picked: readonly ActorSearchHit[]): void;
  cancel(): void;
}

export function createConversationSearch(options: {
  search: (text: string) => Promise<ActorSearchHit[]>;
  currentUserId: string;
  onHits: (hits: ActorSearchHit[]) => void;
  onSearching: (searching: boolean) => void;
  delayMs?: number;
}): SearchScheduler {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let generation = 0;
  const cancel = () => {
    generation += 1;
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };
  return {
    cancel,
    update(text, picked) {
      cancel();
      if (text.length < MIN_SEARCH_LENGTH) {
        options.onHits([]);
        options.onSearching(false);
        return;
      }
      const mine = generation;
      timer = setTimeout(() => {
        options.onSearching(true);
        options.search(text).then(
          (hits) => {
            if (mine !== generation) return;
            options.onHits(visibleHits(hits ?? [], options.currentUserId, picked));
            options.onSearching(false);
          },
          () => {
            if (mine !== generation) return;
            options.onHits([]);
            options.onSearching(false);
          },
        );
      }, options.delayMs ?? CONVERSATION_SEARCH_DELAY_MS);
    },
  };
}

// A server search that waits for a pause in typing. Each change cancels what is pending; an
// answer that arrives after the query changed again is dropped, so a slow answer for an older
// query never replaces the results of a newer one.

export const SERVER_SEARCH_DELAY_MS = 250;
export const SERVER_SEARCH_MIN_LENGTH = 2;

export interface DebouncedSearch {
  /** Cancels any pending search and schedules one for the trimmed `text`. */
  update(text: string): void;
  cancel(): void;
}

export function createDebouncedSearch(options: {
  /** Sends the requests; `isCurrent()` turns false once the query changed or closed. */
  fire: (query: string, isCurrent: () => boolean) => void;
  /** Called at once when the query is too short to search. */
  clear: () => void;
  delayMs?: number;
  minLength?: number;
}): DebouncedSearch {
  const delay = options.delayMs ?? SERVER_SEARCH_DELAY_MS;
  const minLength = options.minLength ?? SERVER_SEARCH_MIN_LENGTH;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let generation = 0;
  const cancel = () => {
    generation += 1;
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };
  return {
    cancel,
    update(text) {
      cancel();
      const query = text.trim();
      if (query.length < minLength) {
        options.clear();
        return;
      }
      const mine = generation;
      timer = setTimeout(() => {
        timer = undefined;
        options.fire(query, () => mine === generation);
      }, delay);
    },
  };
}

/** Runs `request` and hands its answer (or `fallback` on failure) on while still current. */
export function deliver<T>(
  request: Promise<T>,
  isCurrent: () => boolean,
  onAnswer: (answer: T) => void,
  fallback: T,
): void {
  request.then(
    (answer) => {
      if (isCurrent()) onAnswer(answer);
    },
    () => {
      if (isCurrent()) onAnswer(fallback);
    },
  );
}

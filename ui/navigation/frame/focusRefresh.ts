// What the frame does when the window comes back: refresh the token if it is about to expire,
// then reload everything when the last full load is old, else only the counters. One at a time.
export const FULL_RELOAD_AFTER_MS = 20_000;

export interface FocusRefreshOptions {
  refreshIfExpired: () => Promise<unknown>;
  fullLoad: () => Promise<unknown>;
  refreshCounts: () => Promise<unknown>;
  lastFullLoad: () => number;
  now?: () => number;
}

export function createFocusRefresh(options: FocusRefreshOptions): () => Promise<void> {
  const now = options.now ?? Date.now;
  let running: Promise<void> | null = null;
  return () => {
    if (running) return running;
    running = (async () => {
      try {
        await options.refreshIfExpired();
      } catch {
        // A failed token refresh does not stop the data refresh.
      }
      if (now() - options.lastFullLoad() > FULL_RELOAD_AFTER_MS) await options.fullLoad();
      else await options.refreshCounts();
    })().finally(() => {
      running = null;
    });
    return running;
  };
}

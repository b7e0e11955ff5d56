// A composer's draft: saved 500 ms after the last change, written at once when the composer
// switches channel or goes away, discarded after a send.

import { readDraft, writeDraft } from "../../state/drafts";

export const DRAFT_SAVE_DELAY_MS = 500;

export interface DraftTarget {
  /** The store's drafts map, which the sidebar and the drafts page read. */
  setDraft(key: string, text: string): void;
  removeDraft(key: string): void;
}

export class DraftKeeper {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private pending: { key: string; text: string } | null = null;

  constructor(private readonly store: DraftTarget) {}

  /** Every change of the text: one write per pause in typing. */
  changed(key: string, text: string): void {
    this.cancel();
    this.pending = { key, text };
    this.timer = setTimeout(() => {
      this.timer = null;
      this.pending = null;
      writeDraft(key, text);
      if (text.trim()) this.store.setDraft(key, text);
      else this.store.removeDraft(key);
    }, DRAFT_SAVE_DELAY_MS);
  }

  /** Leaving a channel: the latest text reaches storage now; the store's map is left as it is. */
  flush(key: string, text: string): void {
    this.cancel();
    writeDraft(key, text);
  }

  /** Writes a scheduled save now (the page is going away). */
  flushPending(): void {
    const pending = this.pending;
    this.cancel();
    if (pending) writeDraft(pending.key, pending.text);
  }

  load(key: string): string | null {
    return readDraft(key);
  }

  discard(key: string): void {
    this.cancel();
    writeDraft(key, "");
    this.store.removeDraft(key);
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.pending = null;
  }
}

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
  private pending: { key: string; read: () => string } | null = null;

  constructor(private readonly store: DraftTarget) {}

  /**
   * Every change of the text: one write per pause in typing. The text is read only when it is
   * written, so a keystroke costs no serialisation.
   */
  changed(key: string, read: () => string): void {
    this.cancel();
    this.pending = { key, read };
    this.timer = setTimeout(() => {
      this.timer = null;
      this.pending = null;
      this.write(key, read());
    }, DRAFT_SAVE_DELAY_MS);
  }

  private write(key: string, text: string): void {
    writeDraft(key, text);
    if (text.trim()) this.store.setDraft(key, text);
    else this.store.removeDraft(key);
  }

  /**
   * Leaving a channel: the latest text reaches storage now. The store's map follows too, so a
   * draft left within the save delay still shows in the sidebar and on the drafts page.
   */
  flush(key: string, text: string): void {
    this.cancel();
    this.write(key, text);
  }

  /** Writes a scheduled save now (the page is going away). */
  flushPending(): void {
    const pending = this.pending;
    this.cancel();
    if (!pending) return;
    try {
      writeDraft(pending.key, pending.read());
    } catch {
      // The editor is already gone; its last scheduled text cannot be read any more.
    }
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

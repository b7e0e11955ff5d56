// The suggestion state of one editor: which list is open, its rows, the highlighted row and the
// number of open popups that the composer and the inline editor consult before handling Enter.

export type SuggestionKind = "actor" | "document" | "channel" | "command";

export interface SuggestionItem {
  kind: SuggestionKind;
  id: string;
  label: string;
  /** Actors: the server's type; channels: the channel type; documents: the content type. */
  detail?: string | null;
  /** Actors only; absent counts as a member. */
  isMember?: boolean;
  /** Commands only. */
  description?: string;
}

export interface ActiveSuggestion {
  kind: SuggestionKind;
  items: readonly SuggestionItem[];
  highlighted: number;
  /** The trigger's position on screen, asked fresh at each paint. */
  anchor: () => DOMRect | null;
  choose: (item: SuggestionItem) => void;
}

type Listener = () => void;

export class SuggestionHub {
  private current: ActiveSuggestion | null = null;
  private openPopups = 0;
  private readonly listeners = new Set<Listener>();

  get openCount(): number {
    return this.openPopups;
  }

  get active(): ActiveSuggestion | null {
    return this.current;
  }

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  snapshot = (): ActiveSuggestion | null => this.current;

  open(suggestion: Omit<ActiveSuggestion, "highlighted">): void {
    if (!this.current) this.openPopups++;
    this.current = { ...suggestion, highlighted: 0 };
    this.emit();
  }

  /** New rows or a moved trigger; the highlight goes back to the first row when the list shrinks. */
  update(
    kind: SuggestionKind,
    patch: Partial<Pick<ActiveSuggestion, "items" | "anchor" | "choose">>,
  ) {
    if (!this.current || this.current.kind !== kind) return;
    const next = { ...this.current, ...patch };
    if (next.highlighted >= next.items.length) next.highlighted = 0;
    this.current = next;
    this.emit();
  }

  close(kind?: SuggestionKind): void {
    if (!this.current || (kind && this.current.kind !== kind)) return;
    this.current = null;
    this.openPopups = Math.max(0, this.openPopups - 1);
    this.emit();
  }

  highlight(index: number): void {
    if (!this.current || index === this.current.highlighted) return;
    this.current = { ...this.current, highlighted: index };
    this.emit();
  }

  /** Up and Down wrap around at the ends. */
  move(step: 1 | -1): void {
    const current = this.current;
    if (!current || current.items.length === 0) return;
    const count = current.items.length;
    this.highlight((current.highlighted + step + count) % count);
  }

  chooseHighlighted(): void {
    const current = this.current;
    const item = current?.items[current.highlighted];
    if (current && item) current.choose(item);
  }

  private emit(): void {
    for (const listener of this.listeners) listener();
  }
}

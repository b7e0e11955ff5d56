// The converter's rule for a run of plain text looks ahead, at every step, for an e-mail address
// ("name@host") made of the characters that follow, and for a web address ("http://", "www.")
// that is not inside a word. The first makes a long run split into many steps ("a*a*a*…")
// quadratic; the second needs look-behind, which WebKit's engine can only interpret: about a
// hundred times slower than the compiled rule, tens of milliseconds per long message. Where no
// "@" (or no "://" and "www.") lies ahead, those parts cannot match, and the rule without them
// finds the same text.

// The rule's alternatives that need an "@", as they stand in its source.
export const EMAIL_ALTERNATIVES = [
  "[A-Za-z0-9.+-]+(?=@)|",
  "|(?=[a-zA-Z0-9.!#$%&'*+\\/=?_`{\\|}~-]+@)",
  "|[^a-zA-Z0-9.!#$%&'*+\\/=?_`{\\|}~-](?=[a-zA-Z0-9.!#$%&'*+\\/=?_`{\\|}~-]+@)",
];

// The rule's stops before a web address, which need "://" or "www." ahead.
export const WEB_ADDRESS_ALTERNATIVES = [
  "|(?<![a-zA-Z])(?:[hH][tT][tT][pP][sS]?|[fF][tT][pP]):\\/\\/|(?<![^\\s*_~(])www\\.",
];

/** `rule` without `alternatives`, or undefined when its source is not the one expected. */
export function withoutAlternatives(rule: RegExp, alternatives: string[]): RegExp | undefined {
  let source = rule.source;
  for (const alternative of alternatives) {
    if (!source.includes(alternative)) return undefined;
    source = source.replace(alternative, "");
  }
  return new RegExp(source, rule.flags);
}

/**
 * Tells whether one of a few strings lies ahead in the inline run being tokenised. Runs are told
 * apart by their masked source (one per run, nested runs included); the rest of a run is a suffix
 * of it, so its length says where in the run it starts.
 */
export class AheadTracker {
  readonly #needles: readonly string[];
  // For each run: the length of the rest of the run at the last needle (0 when it has none).
  readonly #restAtLastNeedle = new Map<string, number>();

  constructor(needles: readonly string[]) {
    this.#needles = needles;
  }

  /** Called with the rest of a run and the run's masked source, before `isAhead`. */
  noteRun(rest: string, maskedRun: string): void {
    if (this.#restAtLastNeedle.has(maskedRun)) return;
    const last = Math.max(...this.#needles.map((needle) => rest.lastIndexOf(needle)));
    this.#restAtLastNeedle.set(maskedRun, last < 0 ? 0 : rest.length - last);
  }

  isAhead(rest: string, maskedRun: string): boolean {
    const atRest = this.#restAtLastNeedle.get(maskedRun);
    return atRest === undefined || (atRest > 0 && rest.length >= atRest);
  }

  clear(): void {
    this.#restAtLastNeedle.clear();
  }
}

// The converter's rule for a run of plain text looks ahead, at every step, for an e-mail address
// ("name@host") made of the characters that follow. In a long run of such characters split into
// many steps ("a*a*a*…", "a!a!a!…") every step scans the rest of the run: quadratic time, seconds
// for one message in WebKit's engine. Where no "@" lies ahead those lookaheads cannot match, and
// the rule without them finds the same text in linear time.

// The rule's three alternatives that need an "@", as they stand in its source.
const EMAIL_ALTERNATIVES = [
  "[A-Za-z0-9.+-]+(?=@)|",
  "|(?=[a-zA-Z0-9.!#$%&'*+\\/=?_`{\\|}~-]+@)",
  "|[^a-zA-Z0-9.!#$%&'*+\\/=?_`{\\|}~-](?=[a-zA-Z0-9.!#$%&'*+\\/=?_`{\\|}~-]+@)",
];

/** `rule` without its e-mail lookaheads, or undefined when its source is not the one expected. */
export function withoutEmailLookaheads(rule: RegExp): RegExp | undefined {
  let source = rule.source;
  for (const alternative of EMAIL_ALTERNATIVES) {
    if (!source.includes(alternative)) return undefined;
    source = source.replace(alternative, "");
  }
  return source.includes("@") ? undefined : new RegExp(source, rule.flags);
}

/**
 * Tells whether an "@" lies ahead in the inline run being tokenised. Runs are told apart by their
 * masked source (one per run, nested runs included); the rest of a run is a suffix of it, so its
 * length says where in the run it starts.
 */
export class AtSignTracker {
  // For each run: the length of the rest of the run at its last "@" (0 when it has none).
  readonly #restAtLastAtSign = new Map<string, number>();

  /** Called with the rest of a run and the run's masked source, before `isAhead`. */
  noteRun(rest: string, maskedRun: string): void {
    if (this.#restAtLastAtSign.has(maskedRun)) return;
    const last = rest.lastIndexOf("@");
    this.#restAtLastAtSign.set(maskedRun, last < 0 ? 0 : rest.length - last);
  }

  isAhead(rest: string, maskedRun: string): boolean {
    const atRest = this.#restAtLastAtSign.get(maskedRun);
    return atRest === undefined || (atRest > 0 && rest.length >= atRest);
  }

  clear(): void {
    this.#restAtLastAtSign.clear();
  }
}

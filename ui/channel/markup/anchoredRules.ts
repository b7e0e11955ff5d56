// The converter's tokenizers try their rules at every block and every inline step, each on the
// rest of the text. Every such rule starts with "^", but WebKit's engine does not take all of them
// as anchored: it tries them at every later position before failing, so a text of many short
// steps (20,000 lines, 10,000 "<") costs quadratic time — seconds for one message. Run sticky, a
// rule is tried at the start of the text only, which is what "^" meant: the same matches,
// linear time.

/** An expression that may only match at the start of the text, whatever `lastIndex` was left at. */
class AnchoredRule extends RegExp {
  override exec(text: string): RegExpExecArray | null {
    this.lastIndex = 0;
    return super.exec(text);
  }
}

/** The top-level alternatives of a pattern's source (outside groups and character classes). */
export function topLevelAlternatives(source: string): string[] {
  const alternatives: string[] = [];
  let depth = 0;
  let inClass = false;
  let start = 0;
  for (let index = 0; index < source.length; index += 1) {
    const character = source[index];
    if (character === "\\") {
      index += 1;
    } else if (inClass) {
      if (character === "]") inClass = false;
    } else if (character === "[") {
      inClass = true;
    } else if (character === "(") {
      depth += 1;
    } else if (character === ")") {
      depth -= 1;
    } else if (character === "|" && depth === 0) {
      alternatives.push(source.slice(start, index));
      start = index + 1;
    }
  }
  alternatives.push(source.slice(start));
  return alternatives;
}

/** Whether running `rule` sticky finds exactly what it finds now: every alternative starts with "^". */
export function isAnchoredRule(rule: RegExp): boolean {
  if (/[gym]/.test(rule.flags)) return false;
  return topLevelAlternatives(rule.source).every((alternative) => alternative.startsWith("^"));
}

export function anchoredRule(rule: RegExp): RegExp {
  return isAnchoredRule(rule) ? new AnchoredRule(rule.source, `${rule.flags}y`) : rule;
}

type RuleSet = Record<string, unknown>;

const anchoredSets = new WeakMap<RuleSet, RuleSet>();

/** A copy of a set of rules with every anchored expression made sticky; made once per set. */
export function withAnchoredRules(rules: RuleSet): RuleSet {
  let anchored = anchoredSets.get(rules);
  if (!anchored) {
    anchored = Object.fromEntries(
      Object.entries(rules).map(([name, rule]) => [
        name,
        rule instanceof RegExp ? anchoredRule(rule) : rule,
      ]),
    );
    anchoredSets.set(rules, anchored);
  }
  return anchored;
}

type TokenizerRules = { block: RuleSet; inline: RuleSet } & RuleSet;

/**
 * Makes `tokenizer` see sticky copies of the block and inline rules the converter hands it at the
 * start of every conversion; the converter's own shared rule sets are left as they are.
 */
export function anchorTokenizerRules(tokenizer: object): void {
  let given: TokenizerRules | undefined;
  let current: TokenizerRules | undefined;
  Object.defineProperty(tokenizer, "rules", {
    configurable: true,
    get: () => current,
    set: (rules: TokenizerRules) => {
      if (rules === given) return;
      given = rules;
      current = {
        ...rules,
        block: withAnchoredRules(rules.block),
        inline: withAnchoredRules(rules.inline),
      };
    },
  });
}

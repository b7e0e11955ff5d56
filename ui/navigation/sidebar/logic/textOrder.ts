// Locale-aware text comparison shared by every sidebar ordering. One collator instance: building
// one per comparison is what makes `localeCompare` slow on long lists.

const collator = new Intl.Collator();

export function compareText(a: string, b: string): number {
  return collator.compare(a, b);
}

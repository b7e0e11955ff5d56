// The message the editor benchmark types into.

export const BENCH_CHARS = 2_000;
export const BENCH_MENTIONS = 20;

/** Exactly 2,000 characters of stored text with 20 mentions of the three kinds and some marks. */
export function benchMessage(): string {
  const parts: string[] = [];
  for (let i = 0; i < BENCH_MENTIONS; i++) {
    const id = `0000000${i}`.slice(-8) + "-0000-4000-8000-000000000000";
    const kind = ["@", "+", "#"][i % 3];
    parts.push(`**Point ${i + 1}** avec ${kind}[Personne ${i}](${id}), *vu*.`);
  }
  let text = parts.join(" ");
  const filler = " on reprend la revue du lot et on vérifie les chiffres";
  while (text.length < BENCH_CHARS) text += filler;
  return text.slice(0, BENCH_CHARS);
}

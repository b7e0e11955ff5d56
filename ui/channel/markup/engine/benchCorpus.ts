// Realistic message texts for the markup benchmark, generated deterministically: short chat lines
// with mentions and emoji shortcuts, formatted notes, links, code, and longer agent replies
// wrapped in Markdown fences.

function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const PEOPLE = ["Alice Martin", "Bob", "Chloé Dubois", "Agent Atlas", "Karim"];
const CHANNELS = ["général", "dev", "design", "ops-alertes"];
const DOCS = ["Plan Q3.pdf", "Spécifications.md", "budget.xlsx"];
const WORDS = (
  "le la les un une des pour avec sans sur dans build déploiement test revue ticket client " +
  "serveur page message canal projet mission agent demain aujourd'hui réunion version bug " +
  "correctif performance ok merci voilà encore vraiment très bien"
).split(" ");
const SHORTCUTS = [":)", ":D", ";)", ":(", "<3", ":P", "xD", ":/"];

function idFor(random: () => number): string {
  return (
    Math.floor(random() * 0xffffffff)
      .toString(16)
      .padStart(8, "0") + "-4a1b-9c2d"
  );
}

export function generateMessageTexts(count: number, seed = 7): string[] {
  const random = seededRandom(seed);
  const pick = <T>(list: readonly T[]) => list[Math.floor(random() * list.length)];
  const words = (n: number) => Array.from({ length: n }, () => pick(WORDS)).join(" ");
  const mention = () => {
    const kind = random();
    if (kind < 0.6) return `@[${pick(PEOPLE)}](${idFor(random)})`;
    if (kind < 0.8) return `#[${pick(CHANNELS)}](${idFor(random)})`;
    return `+[${pick(DOCS)}](${idFor(random)})`;
  };
  const shapes: (() => string)[] = [
    () => `${words(6)} ${pick(SHORTCUTS)}`,
    () => `${mention()} ${words(8)} ?`,
    () => `**${words(2)}** ${words(5)} \`${pick(WORDS)}.ts\` ${words(3)}`,
    () =>
      `${words(4)} https://example.com/${pick(WORDS)}/${Math.floor(random() * 900)} ${words(2)}`,
    () => `${words(3)}\n- ${words(4)}\n- ${words(5)} ${mention()}\n- ${words(3)}`,
    () => `> ${words(7)}\n${words(5)} ${pick(SHORTCUTS)}`,
    () =>
      `\`\`\`ts\nconst ${pick(WORDS)} = ${Math.floor(random() * 100)};\nconsole.log(${pick(WORDS)});\n\`\`\``,
    () =>
      "```markdown\n## " +
      words(3) +
      "\n" +
      words(12) +
      "\n1. " +
      words(5) +
      "\n2. " +
      words(6) +
      "\n\n| étape | état |\n|---|---|\n| " +
      words(1) +
      " | ok |\n```",
    () => `${words(10)} *${words(2)}* ~~${words(1)}~~ [${words(2)}](https://example.org/x)`,
  ];
  return Array.from({ length: count }, () => pick(shapes)());
}

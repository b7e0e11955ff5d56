// Text emoticons shown as emoji. Order matters: longer spellings come before their prefixes
// (":-D" before ":D") and each shortcut is applied over the whole run before the next one.
export const EMOJI_SHORTCUTS: readonly (readonly [shortcut: string, emoji: string])[] = [
  ["<3", "\u2764\uFE0F"],
  [">:(", "\u{1F620}"],
  [":'(", "\u{1F622}"],
  [":-D", "\u{1F600}"],
  [":D", "\u{1F600}"],
  ["xD", "\u{1F606}"],
  ["XD", "\u{1F606}"],
  [":-)", "\u{1F642}"],
  [":)", "\u{1F642}"],
  [":-(", "\u{1F641}"],
  [":(", "\u{1F641}"],
  [";-)", "\u{1F609}"],
  [";)", "\u{1F609}"],
  [":-P", "\u{1F61B}"],
  [":P", "\u{1F61B}"],
  [":p", "\u{1F61B}"],
  [":-O", "\u{1F62E}"],
  [":O", "\u{1F62E}"],
  [":o", "\u{1F62E}"],
  [":-/", "\u{1F615}"],
  [":/", "\u{1F615}"],
  [":|", "\u{1F610}"],
  [":*", "\u{1F618}"],
];

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");
}

const EMOJI_BY_SHORTCUT = new Map(EMOJI_SHORTCUTS);

// A shortcut counts only as a word of its own: at the start of the run or after white space, and
// followed by the end, white space or closing punctuation. That keeps "http://" and "a:b" intact.
// One alternation in list order matches what applying the shortcuts one after another would:
// no shortcut is a prefix of another, and a replaced shortcut never stands after white space.
// The leading white space is captured rather than looked behind for: engines that interpret
// look-behind instead of compiling it are many times slower on every message.
const SHORTCUT = new RegExp(
  `(^|\\s)(${EMOJI_SHORTCUTS.map(([shortcut]) => escapeRegExp(shortcut)).join("|")})(?=$|[\\s.,!?;:)\\]}"'])`,
  "g",
);

// Every shortcut contains one of these; a run without any is returned untouched, which is the
// common case and keeps plain prose cheap.
const MAY_HOLD_SHORTCUT = /[:;<]|xD|XD/;

/** Replaces the emoji shortcuts of one plain-text run (not HTML-escaped yet). */
export function replaceEmojiShortcuts(run: string): string {
  if (!MAY_HOLD_SHORTCUT.test(run)) return run;
  return run.replace(
    SHORTCUT,
    (_match, space: string, shortcut: string) =>
      space + (EMOJI_BY_SHORTCUT.get(shortcut) ?? shortcut),
  );
}

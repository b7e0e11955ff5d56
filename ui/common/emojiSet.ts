// The reaction and composer emoji, in display order; only named ones can be found by search.
export interface EmojiEntry {
  emoji: string;
  name?: string;
}

export const EMOJI_SET: readonly EmojiEntry[] = [
  { emoji: "😀", name: "grinning" },
  { emoji: "😂", name: "joy" },
  { emoji: "🤣", name: "rofl" },
  { emoji: "😊", name: "blush" },
  { emoji: "😍", name: "heart eyes" },
  { emoji: "🥰", name: "smiling hearts" },
  { emoji: "😎", name: "sunglasses" },
  { emoji: "🤔", name: "thinking" },
  { emoji: "😅" },
  { emoji: "😢" },
  { emoji: "😭" },
  { emoji: "😱" },
  { emoji: "🤯" },
  { emoji: "😤" },
  { emoji: "🥳" },
  { emoji: "😴" },
  { emoji: "👍", name: "thumbs up" },
  { emoji: "👎", name: "thumbs down" },
  { emoji: "👏", name: "clap" },
  { emoji: "🙌", name: "hands" },
  { emoji: "🤝" },
  { emoji: "💪" },
  { emoji: "🙏" },
  { emoji: "✌️" },
  { emoji: "🔥", name: "fire" },
  { emoji: "❤️", name: "heart" },
  { emoji: "💯", name: "100" },
  { emoji: "⭐" },
  { emoji: "✅", name: "check" },
  { emoji: "❌", name: "cross" },
  { emoji: "🎉", name: "party" },
  { emoji: "🚀", name: "rocket" },
  { emoji: "💡", name: "idea" },
  { emoji: "📌", name: "pin" },
  { emoji: "📎" },
  { emoji: "🔗" },
  { emoji: "💬", name: "speech" },
  { emoji: "👀", name: "eyes" },
  { emoji: "🤖", name: "robot" },
  { emoji: "💻" },
  { emoji: "📝" },
  { emoji: "📊" },
  { emoji: "🎯" },
  { emoji: "⚡" },
  { emoji: "🔔" },
  { emoji: "📁" },
  { emoji: "🗂️" },
  { emoji: "📋" },
];

/** The entries whose name holds the lower-cased search; a blank search keeps all. */
export function filterEmoji(search: string, set: readonly EmojiEntry[] = EMOJI_SET): EmojiEntry[] {
  const wanted = search.trim().toLowerCase();
  if (!wanted) return [...set];
  return set.filter((entry) => entry.name?.includes(wanted));
}

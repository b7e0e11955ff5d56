/** The first character of each of the first two words, upper-cased; "?" for an empty name. */
export function avatarInitials(name: string | null | undefined): string {
  const words = (name ?? "").trim().split(/\s+/).filter(Boolean).slice(0, 2);
  if (words.length === 0) return "?";
  return words.map((word) => Array.from(word)[0].toUpperCase()).join("");
}

/** The first character of each of the first two words, upper-cased; "?" for an empty name. */
export function avatarInitials(name: string | null | undefined): string {
  const words = (name ?? "").trim().split(/\s+/).filter(Boolean).slice(0, 2);
  if (words.length === 0) return "?";
  return words.map((word) => Array.from(word)[0].toUpperCase()).join("");
}

// Initials are text: they must stand out from their background by the ratio that normal-size
// text needs to be readable (WCAG 2 level AA).
export const MIN_TEXT_CONTRAST = 4.5;

type Rgb = readonly [number, number, number];

const WHITE: Rgb = [255, 255, 255];

/** "#rgb" or "#rrggbb" (any case); null for anything else. */
export function parseHexColor(text: string): Rgb | null {
  const hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(text.trim())?.[1];
  if (!hex) return null;
  const full = hex.length === 3 ? [...hex].map((d) => d + d).join("") : hex;
  return [0, 2, 4].map((i) => parseInt(full.slice(i, i + 2), 16)) as unknown as Rgb;
}

function channelLuminance(value: number): number {
  const c = value / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

function luminance([r, g, b]: Rgb): number {
  return 0.2126 * channelLuminance(r) + 0.7152 * channelLuminance(g) + 0.0722 * channelLuminance(b);
}

/** The WCAG contrast ratio of two colours, from 1 (same) to 21 (black on white). */
export function contrastRatio(a: Rgb, b: Rgb): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

function toHex(rgb: Rgb): string {
  return `#${rgb.map((v) => v.toString(16).padStart(2, "0")).join("")}`;
}

/** `rgb` darkened towards black: `steps` of 20 leave it whole, 0 is black. */
function shade([r, g, b]: Rgb, steps: number): Rgb {
  const f = steps / 20;
  return [Math.round(r * f), Math.round(g * f), Math.round(b * f)];
}

/**
 * The colour of initials drawn on `background`: white where white is readable; otherwise a deep
 * shade of the background's own hue, darkened just enough to be readable (black at worst, which
 * always is: a background too light for white leaves black above the ratio). Unparsable colours
 * keep white.
 */
export function initialsTextColor(background: string): string {
  const rgb = parseHexColor(background);
  if (!rgb || contrastRatio(WHITE, rgb) >= MIN_TEXT_CONTRAST) return "#ffffff";
  // Keep the hue, step towards black until the ratio holds.
  let steps = 10;
  while (steps > 0 && contrastRatio(shade(rgb, steps), rgb) < MIN_TEXT_CONTRAST) steps -= 1;
  return toHex(shade(rgb, steps));
}

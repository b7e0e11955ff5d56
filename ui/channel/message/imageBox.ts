// How big a picture is drawn under a message. The box is known before the picture loads when
// the attachment says its size, so the row never changes height once the picture arrives (the
// message list measures rows, and a row growing under the reader moves what they are reading).

export interface Size {
  width: number;
  height: number;
}

/** The largest a picture is drawn in a message: 20 rem wide, 15 rem high. */
export const TILE_BOUND: Size = { width: 320, height: 240 };
/**
 * For a picture whose size nobody said: a frame of fixed height (so the row's height never changes),
 * 16 rem wide until the picture is there, then as wide as the picture drawn whole in it.
 */
export const UNKNOWN_FRAME: Size = { width: 256, height: 192 };

export function frameForLoaded(natural: Size): Size {
  const bound = { width: TILE_BOUND.width, height: UNKNOWN_FRAME.height };
  const drawn = fitPicture(natural, bound, UNKNOWN_FRAME.height);
  return { width: drawn.width, height: UNKNOWN_FRAME.height };
}
/** Small pictures (icons, captures of a detail) are enlarged until their longer side is this. */
export const SMALLEST_LONG_SIDE = 128;
/** Very thin pictures still get a box that can be seen and clicked. */
const THINNEST_SIDE = 24;

function dimension(value: unknown): number | null {
  const n = typeof value === "string" ? Number(value) : value;
  return typeof n === "number" && Number.isFinite(n) && n > 0 ? n : null;
}

/** The picture's own size when the attachment (or its metadata) says it, else null. */
export function statedSizeOf(attachment: Record<string, unknown>): Size | null {
  const metadata = attachment.metadata;
  const sources = [attachment, metadata && typeof metadata === "object" ? metadata : {}];
  for (const source of sources as Record<string, unknown>[]) {
    const width = dimension(source.width);
    const height = dimension(source.height);
    if (width && height) return { width, height };
  }
  return null;
}

/**
 * The drawn size of a picture of `natural` size inside `bound`: the whole picture, its
 * proportions kept, shrunk to fit, small ones enlarged up to a readable size.
 */
export function fitPicture(
  natural: Size,
  bound: Size,
  smallestLongSide: number = SMALLEST_LONG_SIDE,
): Size {
  const longSide = Math.max(natural.width, natural.height);
  const enlarge = Math.max(1, smallestLongSide / longSide);
  const scale = Math.min(enlarge, bound.width / natural.width, bound.height / natural.height);
  const side = (length: number, limit: number) =>
    Math.min(limit, Math.max(THINNEST_SIDE, Math.round(length * scale)));
  return {
    width: side(natural.width, bound.width),
    height: side(natural.height, bound.height),
  };
}

export const rem = (px: number) => `${px / 16}rem`;

/** A loaded picture's own size; null when the engine could not tell it. */
export function naturalSizeOf(img: HTMLImageElement): Size | null {
  const { naturalWidth: width, naturalHeight: height } = img;
  return width > 0 && height > 0 ? { width, height } : null;
}

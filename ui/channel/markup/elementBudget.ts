import { isFenceLine, markerEnd } from "./containerNesting";

// Every element of a message costs its conversion, sanitising, building and layout: about 50 µs
// each in WebKit, so a text of thousands of table rows, lines or code spans would block the
// window for seconds. A message gets this many units; the part of its text past them is shown as
// plain text (its words kept, its line feeds too). Ordinary long messages, code blocks and tables
// of a few hundred rows stay well within it.
export const MAX_ELEMENT_UNITS = 1_600;

// Lines of the plain-text rest are cheap to lay out, but not free: this many cost one unit, so a
// text of tens of thousands of short lines keeps less of its head formatted.
const REST_LINES_PER_UNIT = 16;

export type ElementBudgetSplit = {
  /** The text to convert as Markdown. */
  head: string;
  /** The text past the budget, to show as it stands (empty when the whole text fits). */
  rest: string;
};

const BACKTICK = 0x60;
const TILDE = 0x7e;
const SPACE = 0x20;

/**
 * An upper bound of the elements each character can open, outside code blocks: emphasis and strike
 * take two delimiters at least (half a unit each), links and raw tags a bracket,
 * table cells a bar, autolinks an "@", "://" or "www.".
 */
function unitsAt(text: string, at: number): number {
  switch (text.charCodeAt(at)) {
    case 0x2a: // *
    case 0x5f: // _
    case TILDE:
      return 0.5;
    case BACKTICK:
      // A code span costs about twice another inline element to convert and sanitise.
      return 1;
    case 0x5b: // [
    case 0x7c: // |
    case 0x40: // @
      return 1;
    case 0x3c: {
      // "<" opening a tag (closing tags and other text make nothing new)
      const next = text.charCodeAt(at + 1) | 0x20;
      return next >= 0x61 && next <= 0x7a ? 1 : 0;
    }
    case 0x3a: // ":" of "://"
      return text.startsWith("//", at + 1) ? 1 : 0;
    case 0x77: // "www."
      return text.startsWith("ww.", at + 1) ? 1 : 0;
    default:
      return 0;
  }
}

type Fence = { code: number; length: number };

/** The fence a line opens (up to three spaces, then three or more "`" or "~"), if any. */
function openingFence(text: string, lineStart: number, lineEnd: number): Fence | undefined {
  if (!isFenceLine(text, lineStart)) return undefined;
  let at = lineStart;
  while (text.charCodeAt(at) === SPACE) at += 1;
  const code = text.charCodeAt(at);
  let end = at;
  while (end < lineEnd && text.charCodeAt(end) === code) end += 1;
  // A backtick fence's info string may not hold a backtick (that line is inline code instead).
  if (code === BACKTICK && text.slice(end, lineEnd).includes("`")) return undefined;
  return { code, length: end - at };
}

function closesFence(text: string, lineStart: number, lineEnd: number, fence: Fence): boolean {
  let at = lineStart;
  while (at < lineStart + 3 && text.charCodeAt(at) === SPACE) at += 1;
  let end = at;
  while (end < lineEnd && text.charCodeAt(end) === fence.code) end += 1;
  if (end - at < fence.length) return false;
  return text.slice(end, lineEnd).trim() === "";
}

function holdsBar(text: string, start: number, end: number): boolean {
  for (let at = start; at < end; at += 1) if (text.charCodeAt(at) === 0x7c) return true;
  return false;
}

function countLineFeeds(text: string): number {
  let count = 0;
  for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1)) count += 1;
  return count;
}

/**
 * Splits `text` where its elements would pass `budget` units: at the start of the line that
 * passes it, or inside the first line when that line alone does. Linear in the text's length.
 */
export function splitAtElementBudget(
  text: string,
  budget: number = MAX_ELEMENT_UNITS,
): ElementBudgetSplit {
  let linesLeft = countLineFeeds(text);
  let units = 0;
  let fence: Fence | undefined;
  const split = (at: number): ElementBudgetSplit => ({
    head: text.slice(0, at),
    rest: text.slice(at),
  });
  for (let lineStart = 0; lineStart < text.length;) {
    const newline = text.indexOf("\n", lineStart);
    const lineEnd = newline < 0 ? text.length : newline;
    const allowance = budget - linesLeft / REST_LINES_PER_UNIT;
    if (fence) {
      if (closesFence(text, lineStart, lineEnd, fence)) fence = undefined;
    } else if ((fence = openingFence(text, lineStart, lineEnd))) {
      units += 2; // the block and its code element
    } else {
      let at = lineStart;
      if (text.slice(lineStart, lineEnd).trim() !== "") {
        // A block or a line break, and the line box of its text: a line of a paragraph builds and
        // lays out about what two table cells do. A table row's text sits in its cells, which its
        // bars count.
        units += holdsBar(text, lineStart, lineEnd) ? 1 : 2;
      }
      // Quotation and list markers: a container and its first block each.
      for (let end = markerEnd(text, at); end >= 0 && end <= lineEnd; end = markerEnd(text, at)) {
        units += 2;
        at = end;
      }
      for (; at < lineEnd; at += 1) {
        units += unitsAt(text, at);
        if (units > allowance && lineStart === 0) {
          // One line alone passes the budget: cut it between words where it has any.
          const space = text.lastIndexOf(" ", at);
          return split(space > 0 ? space + 1 : at);
        }
      }
    }
    if (units > allowance) return split(lineStart);
    if (newline < 0) break;
    linesLeft -= 1;
    lineStart = newline + 1;
  }
  return { head: text, rest: "" };
}

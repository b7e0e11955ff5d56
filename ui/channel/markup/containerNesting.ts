// Quotations and list items nest by their markers at the start of a line ("> > > ", "- - - ").
// The converter handles each level by converting the rest of the line again, so a line of
// thousands of markers takes quadratic time, and its deep levels would be flattened on display
// anyway (only their words show). Past this many markers on one line, the further markers are
// dropped: the words stand at the deepest level kept.
export const MAX_LINE_CONTAINERS = 20;

const SPACE = 0x20;
const TAB = 0x09;

function isSpace(code: number): boolean {
  return code === SPACE || code === TAB;
}

function isDigit(code: number): boolean {
  return code >= 0x30 && code <= 0x39;
}

/**
 * Where the container marker starting at `at` ends (after its space), or -1 when none starts
 * there. Up to three spaces may stand before a marker.
 */
export function markerEnd(text: string, at: number): number {
  let index = at;
  while (index < at + 3 && text.charCodeAt(index) === SPACE) index += 1;
  const code = text.charCodeAt(index);
  if (code === 0x3e) {
    // ">", its one optional space is part of the marker
    return isSpace(text.charCodeAt(index + 1)) ? index + 2 : index + 1;
  }
  if (code === 0x2d || code === 0x2a || code === 0x2b) {
    // "-", "*" or "+" followed by a space
    return isSpace(text.charCodeAt(index + 1)) ? index + 2 : -1;
  }
  if (isDigit(code)) {
    let digitsEnd = index;
    while (digitsEnd < index + 9 && isDigit(text.charCodeAt(digitsEnd))) digitsEnd += 1;
    const delimiter = text.charCodeAt(digitsEnd);
    if ((delimiter === 0x2e || delimiter === 0x29) && isSpace(text.charCodeAt(digitsEnd + 1))) {
      return digitsEnd + 2;
    }
  }
  return -1;
}

export function isFenceLine(text: string, at: number): boolean {
  let index = at;
  while (index < at + 3 && text.charCodeAt(index) === SPACE) index += 1;
  return text.startsWith("```", index) || text.startsWith("~~~", index);
}

// Lists also nest by indentation, one level per few columns, and the converter reads each level's
// lines again for the next: a list indented 190 levels deep takes half a second. A marker
// indented further than this many columns is brought back to it (its item then stands about
// twenty levels deep, beside the deeper ones).
export const MAX_MARKER_INDENT = 40;

const TAB_STOP = 4;

/** Where a line's indentation ends, and how many columns it spans. */
function indentationOf(text: string, lineStart: number): { end: number; columns: number } {
  let end = lineStart;
  let columns = 0;
  for (; ; end += 1) {
    const code = text.charCodeAt(end);
    if (code === SPACE) columns += 1;
    else if (code === TAB) columns += TAB_STOP - (columns % TAB_STOP);
    else return { end, columns };
  }
}

/**
 * `text` without the markers past the limit on each line, and with markers indented past
 * `MAX_MARKER_INDENT` brought back to it; code blocks are left alone.
 */
export function capContainerNesting(text: string): string {
  let result = "";
  let copied = 0;
  let inFence = false;
  for (let lineStart = 0; lineStart < text.length;) {
    const lineEnd = text.indexOf("\n", lineStart);
    const next = lineEnd < 0 ? text.length : lineEnd + 1;
    if (isFenceLine(text, lineStart)) {
      inFence = !inFence;
    } else if (!inFence) {
      const indentation = indentationOf(text, lineStart);
      if (indentation.columns > MAX_MARKER_INDENT && markerEnd(text, indentation.end) >= 0) {
        result += text.slice(copied, lineStart) + " ".repeat(MAX_MARKER_INDENT);
        copied = indentation.end;
      }
      let at = lineStart;
      let depth = 0;
      for (let end = markerEnd(text, at); end >= 0 && end < next; end = markerEnd(text, at)) {
        depth += 1;
        if (depth === MAX_LINE_CONTAINERS + 1) {
          result += text.slice(copied, at);
        }
        at = end;
      }
      if (depth > MAX_LINE_CONTAINERS) copied = at;
    }
    lineStart = next;
  }
  return result === "" ? text : result + text.slice(copied);
}

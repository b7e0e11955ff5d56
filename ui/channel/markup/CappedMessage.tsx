import type { ReactNode } from "react";
import { useTranslate } from "../../i18n";

type CappedMessageProps = {
  /** The formatted head of the text, up to its element budget. */
  formatted: ReactNode[];
  /** The rest of the text, mention tokens already as labels. */
  rest: string;
};

// The plain rest is laid out in blocks of this many lines, each only once it scrolls into view:
// tens of thousands of lines would otherwise all be laid out at once, seen or not.
const LINES_PER_BLOCK = 100;

/** `text` in pieces of `LINES_PER_BLOCK` lines, each ending with its line feed. */
export function linesInBlocks(text: string): string[] {
  const blocks: string[] = [];
  let start = 0;
  let lines = 0;
  for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1)) {
    lines += 1;
    if (lines === LINES_PER_BLOCK) {
      blocks.push(text.slice(start, at + 1));
      start = at + 1;
      lines = 0;
    }
  }
  if (start < text.length) blocks.push(text.slice(start));
  return blocks;
}

/**
 * A message too rich to format whole: its head formatted, then the rest as the plain text it is,
 * line feeds kept, so that no word is lost and the window stays responsive. It scrolls in a box of
 * its own: tens of thousands of lines would otherwise make one row taller than the list can
 * follow.
 */
export function CappedMessage({ formatted, rest }: CappedMessageProps) {
  const t = useTranslate();
  const notice = t("channel.message.restAsPlainText", {
    defaultValue: "Suite du message affichée sans mise en forme",
  });
  return (
    // Focusable, so that the keyboard can scroll it too.
    <div className="message-capped" role="region" aria-label={notice} tabIndex={0}>
      {formatted}
      <div className="message-rest">
        <p className="message-rest-notice">{notice}</p>
        <div className="message-rest-text">
          {linesInBlocks(rest).map((block, index) => (
            <div key={index} className="message-rest-lines">
              {block}
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}

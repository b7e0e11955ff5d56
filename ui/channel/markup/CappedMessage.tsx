import type { ReactNode } from "react";
import { useTranslate } from "../../i18n";

type CappedMessageProps = {
  /** The formatted head of the text, up to its element budget. */
  formatted: ReactNode[];
  /** The rest of the text, mention tokens already as labels. */
  rest: string;
};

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
        <div className="message-rest-text">{rest}</div>
      </div>
    </div>
  );
}

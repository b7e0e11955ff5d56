import { useTranslate } from "../../i18n";

type MessageRestProps = {
  /** The part of a message text past its element budget, mention tokens already as labels. */
  text: string;
};

/**
 * The end of a message too rich to format whole: shown as the plain text it is, line feeds kept,
 * so that no word of it is lost and the window stays responsive.
 */
export function MessageRest({ text }: MessageRestProps) {
  const t = useTranslate();
  return (
    <div className="message-rest">
      <p className="message-rest-notice">
        {t("channel.message.restAsPlainText", {
          defaultValue: "Suite du message affichée sans mise en forme",
        })}
      </p>
      <div className="message-rest-text">{text}</div>
    </div>
  );
}

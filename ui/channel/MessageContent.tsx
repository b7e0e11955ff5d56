import { memo, useMemo } from "react";
import { MESSAGE_TYPOGRAPHY } from "./markup/messageTypography";
import { renderMessageMarkup } from "./markup/renderMessageMarkup";

// Fixed wording, deliberately not taken from the catalogue.
export const DELETED_MESSAGE_TEXT = "Ce message a été supprimé.";

type MessageContentProps = {
  /** The stored message text: Markdown with mention tokens. */
  content: string;
  isDeleted?: boolean;
};

/**
 * The one view that displays a stored message text. Memoised: a row drawn again for a reaction or
 * a status leaves the text's elements, thousands in a long table, untouched.
 */
export const MessageContent = memo(function MessageContent({
  content,
  isDeleted = false,
}: MessageContentProps) {
  const nodes = useMemo(
    () => (isDeleted ? null : renderMessageMarkup(content)),
    [content, isDeleted],
  );
  if (isDeleted) {
    return (
      <div className="message-content text-sm italic text-gray-400">{DELETED_MESSAGE_TEXT}</div>
    );
  }
  return <div className={MESSAGE_TYPOGRAPHY}>{nodes}</div>;
});

// The rich-text message box at the bottom of a channel, a thread or a mission conversation.

import { forwardRef } from "react";

/** What a page hands to its composer. */
export interface ComposerProps {
  /** The channel written to; used for suggestion queries and the draft key. */
  channelId: string;
  /** A thread parent; only changes the draft key. */
  parentId?: string;
  /** Called once per send; `attachmentIds` is absent when there are none. */
  onSend: (text: string, attachmentIds?: string[]) => void;
  /** Called on every change of the text; the page throttles the typing signal. */
  onTyping?: () => void;
  /** Read-only, dimmed, nothing can be sent. */
  disabled?: boolean;
  /** Called on the up arrow in an empty composer. */
  onEditLastMessage?: () => void;
}

/** The one operation a composer offers its page (files dropped on the message area). */
export interface ComposerHandle {
  addFiles(files: File[]): void;
}

export const Composer = forwardRef<ComposerHandle, ComposerProps>(function Composer(_props, _ref) {
  return null;
});

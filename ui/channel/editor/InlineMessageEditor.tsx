// The editor that replaces a message's text while its author edits it.

export interface InlineMessageEditorProps {
  channelId: string;
  /** The message's stored text. */
  content: string;
  /** Called with the new stored text; never with an empty one. */
  onSave: (text: string) => void;
  onCancel: () => void;
}

export function InlineMessageEditor(_props: InlineMessageEditorProps) {
  return null;
}

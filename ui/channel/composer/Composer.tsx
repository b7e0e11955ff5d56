/** The rich-text message box at the bottom of a channel, a thread or a mission conversation. */
export function Composer(_props: {
  channelId: string;
  onSend: (text: string, attachmentIds: string[]) => void;
}) {
  return null;
}

import { useParams } from "react-router";
import { Bot, FolderKanban, Hash, Lock, MessageSquare } from "lucide-react";
import { selectChannel, useChannelStore } from "../../state/channelStore";
import { messagePreview } from "../../realtime/messagePreview";

/** The channel route until the conversation view lands: names the channel and its last message. */
export function ChannelPlaceholder() {
  const { channelId } = useParams();
  const channel = useChannelStore((s) => selectChannel(s, channelId));
  if (!channel) {
    return <div className="flex flex-1 items-center justify-center text-sm text-slate-400">…</div>;
  }
  return (
    <div className="flex min-h-0 flex-1 flex-col" data-testid="channel-view">
      <div className="flex h-12 shrink-0 items-center gap-2 border-b border-slate-200 px-5">
        <ChannelIcon type={channel.channelType} />
        <h2 className="truncate font-semibold text-slate-900">{channel.name}</h2>
        {channel.description ? (
          <span className="truncate text-sm text-slate-500">— {String(channel.description)}</span>
        ) : null}
      </div>
      <div className="flex flex-1 flex-col items-center justify-center gap-2 px-6 text-center">
        {channel.lastMessagePreview ? (
          <p className="max-w-lg text-sm text-slate-600">
            <span className="font-medium">{channel.lastMessageSenderName ?? ""}</span>{" "}
            {messagePreview(String(channel.lastMessagePreview))}
          </p>
        ) : null}
        <p className="text-xs text-slate-400">La conversation complète s'affichera ici.</p>
      </div>
    </div>
  );
}

function ChannelIcon({ type }: { type: string }) {
  const Icon =
    type === "direct"
      ? MessageSquare
      : type === "private"
        ? Lock
        : type === "project"
          ? FolderKanban
          : type === "mission"
            ? Bot
            : Hash;
  return <Icon className="h-4 w-4 text-slate-400" aria-hidden="true" />;
}

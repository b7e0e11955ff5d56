import { Bot, FolderKanban, Hash, Lock, MessageCircle } from "lucide-react";
import type { ChannelType } from "../api/types";

/** A channel's type at a glance; unknown channels get the plain hash. */
export function ChannelTypeIcon({
  type,
  showMission = true,
  size = 16,
  className = "shrink-0 text-slate-500",
}: {
  type: ChannelType | string | null | undefined;
  /** Some lists show missions with the plain hash. */
  showMission?: boolean;
  size?: number;
  className?: string;
}) {
  const common = { size, "aria-hidden": true, className } as const;
  switch (type) {
    case "direct":
      return <MessageCircle {...common} data-icon="direct" />;
    case "private":
      return <Lock {...common} data-icon="private" />;
    case "project":
      return <FolderKanban {...common} className="shrink-0 text-amber-500" data-icon="project" />;
    case "mission":
      if (showMission)
        return <Bot {...common} className="shrink-0 text-indigo-500" data-icon="mission" />;
      return <Hash {...common} data-icon="channel" />;
    default:
      return <Hash {...common} data-icon="channel" />;
  }
}

/** The name with its display prefix: "# " except for private channels. */
export function channelDisplayName(channel: { name?: string | null; channelType?: string | null }) {
  const name = channel.name ?? "";
  return channel.channelType === "private" ? name : `# ${name}`;
}

import { Bot, FolderKanban, Hash, Lock, MessageCircle } from "lucide-react";
import type { ChannelType } from "../../../api/types";

/** A channel's type at a glance; unknown channels get the plain hash. */
export function ChannelTypeIcon({
  type,
  showMission = true,
}: {
  type: ChannelType | undefined;
  /** The drafts page shows missions with the plain hash. */
  showMission?: boolean;
}) {
  const common = { size: 16, "aria-hidden": true, className: "shrink-0 text-slate-500" } as const;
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

import { memo } from "react";
import { ChevronDown, ChevronRight } from "lucide-react";
import type { Id } from "../../../api/types";
import { countOf } from "../logic/counters";
import { unreadBadge } from "../logic/badges";
import type { MissionGroup } from "../logic/missionGroups";
import { useChannelState } from "../stores";
import { CounterBadge } from "../../../common/CounterBadge";
import { ChannelRow, type OpenChannelMenu } from "./ChannelRow";
import { useCollapsedMissionGroup } from "./useCollapsed";

export const WITHOUT_WORKSPACE_LABEL = "Sans espace de travail";

export const MissionGroupBlock = memo(function MissionGroupBlock({
  group,
  activeChannelId,
  draftChannels,
  onOpenMenu,
}: {
  group: MissionGroup;
  activeChannelId: Id | null;
  draftChannels: ReadonlySet<Id>;
  onOpenMenu?: OpenChannelMenu;
}) {
  const [collapsed, toggle] = useCollapsedMissionGroup(group.key);
  const unread = useChannelState((state) =>
    group.channels.reduce((sum, channel) => sum + countOf(state.unreadCounts, channel.id), 0),
  );
  const name = group.workspaceName || WITHOUT_WORKSPACE_LABEL;
  const badge = collapsed ? unreadBadge(unread) : null;
  const Chevron = collapsed ? ChevronRight : ChevronDown;

  return (
    <div data-testid={`mission-group-${group.key}`} className="flex flex-col gap-px">
      <button
        type="button"
        aria-expanded={!collapsed}
        title={name}
        onClick={toggle}
        className="mx-2 flex items-center gap-2 rounded-md px-2 py-1 text-xs text-slate-300 transition-colors hover:bg-white/5 hover:text-white"
      >
        <Chevron className="h-3.5 w-3.5 shrink-0 text-slate-500" aria-hidden="true" />
        <span
          aria-hidden="true"
          className="h-2.5 w-2.5 shrink-0 rounded-sm"
          style={{ backgroundColor: group.workspaceColor }}
        />
        <span className="min-w-0 flex-1 truncate text-left font-medium">{name}</span>
        <CounterBadge content={badge} testId={`mission-group-unread-${group.key}`} />
        <span className="shrink-0 text-[0.6875rem] text-slate-500 tabular-nums">
          {group.channels.length}
        </span>
      </button>
      {collapsed
        ? null
        : group.channels.map((channel) => (
            <ChannelRow
              key={channel.id}
              channelId={channel.id}
              active={channel.id === activeChannelId}
              hasDraft={draftChannels.has(channel.id)}
              indented
              onOpenMenu={onOpenMenu}
            />
          ))}
    </div>
  );
});

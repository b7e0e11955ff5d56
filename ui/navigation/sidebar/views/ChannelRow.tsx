import { memo, type MouseEvent } from "react";
import { Link } from "react-router";
import { ActorAvatar } from "../../../common/ActorAvatar";
import { PresenceDot } from "../../../common/PresenceDot";
import { translate } from "../../../i18n";
import type { Channel, Id } from "../../../api/types";
import { countOf } from "../logic/counters";
import { badgeStatusOf } from "../../../realtime/presenceStore";
import { rowMarks } from "../logic/badges";
import { channelById } from "../logic/channelIndex";
import { missionDotOf } from "../logic/missionStatus";
import { useChannelState, usePresenceState } from "../stores";
import { CounterBadge } from "../../../common/CounterBadge";
import { ChannelIcon, MissionIcon, PrivateIcon, ProjectIcon } from "./icons";

export type OpenChannelMenu = (channelId: Id, x: number, y: number) => void;

export interface ChannelRowProps {
  channelId: Id;
  active: boolean;
  hasDraft: boolean;
  /** The direct-messages view lists conversations without the draft mark. */
  showDraftMark?: boolean;
  indented?: boolean;
  onOpenMenu?: OpenChannelMenu;
}

/**
 * One channel in the sidebar. It selects its own record and counters, so a change to another
 * channel leaves it untouched (the store keeps unchanged records identical).
 */
export const ChannelRow = memo(function ChannelRow({
  channelId,
  active,
  hasDraft,
  showDraftMark = true,
  indented = false,
  onOpenMenu,
}: ChannelRowProps) {
  const channel = useChannelState((state) => channelById(state.channels, channelId));
  const unread = useChannelState((state) => countOf(state.unreadCounts, channelId));
  const mentions = useChannelState((state) => countOf(state.mentionCounts, channelId));
  if (!channel) return null;

  const marks = rowMarks(channel, unread, mentions, hasDraft && showDraftMark);
  const isDirect = channel.channelType === "direct";
  const preview = isDirect ? channel.lastMessagePreview : null;
  const tone = active
    ? "bg-indigo-600 text-white shadow-sm"
    : marks.hasNews
      ? "text-white hover:bg-white/5"
      : "text-slate-400 hover:bg-white/5 hover:text-slate-200";

  const onContextMenu = (event: MouseEvent) => {
    if (!onOpenMenu) return;
    event.preventDefault();
    // The context-menu key reports no pointer: open the menu under the row instead.
    if (event.clientX === 0 && event.clientY === 0) {
      const rect = event.currentTarget.getBoundingClientRect();
      onOpenMenu(channelId, rect.left + 16, rect.bottom);
    } else {
      onOpenMenu(channelId, event.clientX, event.clientY);
    }
  };

  return (
    <Link
      to={`/channels/${channelId}`}
      data-testid={`channel-row-${channelId}`}
      data-active={active ? "true" : undefined}
      data-news={marks.hasNews ? "true" : undefined}
      aria-current={active ? "page" : undefined}
      onContextMenu={onContextMenu}
      className={`group mx-2 flex min-h-7 items-center gap-2 rounded-md px-2 py-0.5 text-sm transition-colors ${
        indented ? "pl-6" : ""
      } ${tone}`}
    >
      <LeadingMark channel={channel} />
      <span className="min-w-0 flex-1">
        <span className={`block truncate ${marks.hasNews ? "font-semibold" : ""}`}>
          {channel.name}
        </span>
        {preview ? (
          <span
            className={`block truncate text-xs ${active ? "text-indigo-100" : "text-slate-400"}`}
          >
            {preview}
          </span>
        ) : null}
      </span>
      {channel.channelType === "mission" ? <MissionDot channel={channel} /> : null}
      {marks.showDraft ? (
        <span
          data-testid={`draft-mark-${channelId}`}
          className={`shrink-0 text-xs italic ${active ? "text-indigo-100" : "text-slate-400"}`}
        >
          {translate("common.draft", "Brouillon")}
        </span>
      ) : null}
      <CounterBadge content={marks.mention} tone="mention" testId={`mention-badge-${channelId}`} />
      <CounterBadge content={marks.unread} testId={`unread-badge-${channelId}`} />
    </Link>
  );
});

function LeadingMark({ channel }: { channel: Channel }) {
  if (channel.channelType === "direct") return <DirectAvatar channel={channel} />;
  const box = "h-4 w-4 shrink-0";
  switch (channel.channelType) {
    case "private":
      return <PrivateIcon className={box} aria-hidden="true" />;
    case "project":
      return <ProjectIcon className={`${box} text-amber-500`} aria-hidden="true" />;
    case "mission":
      return <MissionIcon className={`${box} text-indigo-400`} aria-hidden="true" />;
    default:
      return <ChannelIcon className={box} aria-hidden="true" />;
  }
}

function DirectAvatar({ channel }: { channel: Channel }) {
  const otherId = channel.otherMemberId;
  const otherClass = channel.otherMemberType;
  const presence = usePresenceState((state) =>
    otherId ? badgeStatusOf(state, otherId, otherClass) : "offline",
  );
  return (
    <span className="relative flex shrink-0">
      <ActorAvatar
        name={channel.name}
        actorId={otherId}
        avatarUrl={channel.otherMemberAvatarUrl}
        actorType={channel.otherMemberActorType}
        avatarColor={channel.otherMemberAvatarColor}
        defaultToAgent={Boolean(otherClass) && otherClass !== "User"}
        className="h-5 w-5 rounded-md text-[0.625rem]"
      />
      <span className="absolute -right-1 -bottom-1 flex rounded-full ring-2 ring-slate-900">
        <PresenceDot state={presence} size="sm" />
      </span>
    </span>
  );
}

function MissionDot({ channel }: { channel: Channel }) {
  const dot = missionDotOf(channel);
  switch (dot.kind) {
    case "none":
      return null;
    case "offline":
      return (
        <span
          data-testid={`mission-dot-${channel.id}`}
          data-mission-dot="offline"
          title={`${dot.status} · hors ligne`}
          className="h-2 w-2 shrink-0 rounded-full border border-slate-500"
        />
      );
    default:
      return (
        <span
          data-testid={`mission-dot-${channel.id}`}
          data-mission-dot={dot.kind}
          title={dot.status}
          className={`h-2 w-2 shrink-0 animate-pulse rounded-full ${
            dot.kind === "waiting" ? "bg-amber-400" : "bg-indigo-400"
          }`}
        />
      );
  }
}

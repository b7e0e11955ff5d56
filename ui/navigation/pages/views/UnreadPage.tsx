import { useOpenChannel } from "./useOpenChannel";
import { useMemo } from "react";
import type { Id } from "../../../api/types";
import { useTranslate } from "../../../i18n";
import { useChannelStore } from "../../../state/channelStore";
import type { BadgeContent } from "../../sidebar/logic/badges";
import { previewLine, unreadRows } from "../logic/unreadList";
import { ChannelTypeIcon } from "./ChannelTypeIcon";
import { PageFrame } from "./PageFrame";

function Badge({ content, tone }: { content: BadgeContent; tone: "unread" | "mention" }) {
  const colours = tone === "mention" ? "bg-red-500" : "bg-indigo-500";
  return (
    <span
      role="img"
      aria-label={content.label}
      className={`inline-flex h-5 min-w-5 items-center justify-center rounded-full px-1.5 text-xs leading-none font-semibold text-white tabular-nums ${colours}`}
    >
      {content.text}
    </span>
  );
}

export interface UnreadPageProps {
  /** Defaults to navigating to "/channels/<id>". */
  onOpenChannel?: (channelId: Id) => void;
}

/** Every channel with unread messages or mentions, the hidden ones included. */
export function UnreadPage({ onOpenChannel }: UnreadPageProps) {
  const t = useTranslate();
  const channels = useChannelStore((state) => state.channels);
  const unreadCounts = useChannelStore((state) => state.unreadCounts);
  const mentionCounts = useChannelStore((state) => state.mentionCounts);
  const rows = useMemo(
    () => unreadRows(channels, unreadCounts, mentionCounts),
    [channels, unreadCounts, mentionCounts],
  );
  const open = useOpenChannel(onOpenChannel);

  return (
    <PageFrame
      testId="unread-page"
      title={t("common.unreadMessages", { defaultValue: "Messages non lus" })}
      emptyText={
        rows.length === 0
          ? t("common.unreadPage.noUnreadMessages", { defaultValue: "You're all caught up!" })
          : null
      }
    >
      {rows.map(({ channel, mention, unread }) => {
        const preview = previewLine(channel);
        return (
          <li key={channel.id}>
            <button
              type="button"
              data-testid={`unread-row-${channel.id}`}
              onClick={() => open(channel.id)}
              className="flex w-full items-center gap-3 px-4 py-2 text-left hover:bg-slate-100 focus-visible:bg-slate-100 focus-visible:outline-none"
            >
              <ChannelTypeIcon type={channel.channelType} />
              <span className="min-w-0 flex-1">
                <span className="block truncate text-sm font-semibold">{channel.name}</span>
                {preview !== null && (
                  <span className="block truncate text-xs text-slate-500">{preview}</span>
                )}
              </span>
              <span className="flex shrink-0 items-center gap-1">
                {mention && <Badge content={mention} tone="mention" />}
                {unread && <Badge content={unread} tone="unread" />}
              </span>
            </button>
          </li>
        );
      })}
    </PageFrame>
  );
}

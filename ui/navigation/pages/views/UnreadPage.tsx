import { useOpenChannel } from "./useOpenChannel";
import { useMemo } from "react";
import type { Id } from "../../../api/types";
import { useTranslate } from "../../../i18n";
import { useChannelStore } from "../../../state/channelStore";
import { CounterBadge } from "../../../common/CounterBadge";
import { previewLine, unreadRows } from "../logic/unreadList";
import { ChannelTypeIcon } from "./ChannelTypeIcon";
import { PageFrame } from "./PageFrame";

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
                <CounterBadge
                  content={mention}
                  tone="mention"
                  size="md"
                  testId="unread-page-mentions"
                />
                <CounterBadge content={unread} size="md" testId="unread-page-unread" />
              </span>
            </button>
          </li>
        );
      })}
    </PageFrame>
  );
}

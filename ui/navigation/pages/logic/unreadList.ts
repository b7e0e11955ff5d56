// The unread page's rows: every channel with news, hidden ones included, most recent first.

import type { Channel } from "../../../api/types";
import { entryOf, type IdMap } from "../../../state/immutable";
import { mentionBadge, unreadBadge, type BadgeContent } from "../../sidebar/logic/badges";
import { sortedByRecency } from "../../sidebar/logic/recency";
import { notificationPreferenceOf } from "../../../api/records";

export interface UnreadRow {
  channel: Channel;
  mention: BadgeContent | null;
  /** Absent for muted channels: muting silences the counter, never a mention. */
  unread: BadgeContent | null;
}

export function unreadRows(
  channels: readonly Channel[],
  unreadCounts: IdMap<number>,
  mentionCounts: IdMap<number>,
): UnreadRow[] {
  const rows: UnreadRow[] = [];
  for (const channel of sortedByRecency(channels)) {
    const unread = entryOf(unreadCounts, channel.id) ?? 0;
    const mentions = entryOf(mentionCounts, channel.id) ?? 0;
    if (unread <= 0 && mentions <= 0) continue;
    const muted = notificationPreferenceOf(channel) === "muted";
    rows.push({
      channel,
      mention: mentionBadge(mentions),
      unread: muted ? null : unreadBadge(unread),
    });
  }
  return rows;
}

/** "<sender> : <preview>", the sender only outside direct conversations; null without preview. */
export function previewLine(
  channel: Pick<Channel, "channelType" | "lastMessagePreview" | "lastMessageSenderName">,
): string | null {
  const preview = channel.lastMessagePreview;
  if (!preview) return null;
  const sender = channel.channelType === "direct" ? null : channel.lastMessageSenderName;
  return sender ? `${sender} : ${preview}` : preview;
}

// "Right now": what asks for the user's attention at the top of the home section.

import { translate } from "../../../i18n";
import type { Channel, Id } from "../../../api/types";
import { countOf, type CounterMap } from "./counters";
import { channelMissionStatus, NEEDS_INPUT } from "./missionStatus";
import { compareText } from "./textOrder";

export const NOW_LIST_LIMIT = 4;

export interface NowItem {
  kind: "mission" | "mention";
  channelId: Id;
  title: string;
  subtitle: string | null;
}

export function mentionTitle(count: number, channelName: string): string {
  return `${count} ${count === 1 ? "mention" : "mentions"} · ${channelName}`;
}

/** "<sender> : <preview>", the sender left out when unknown; nothing without a preview. */
export function mentionSubtitle(channel: Channel): string | null {
  const preview = channel.lastMessagePreview;
  if (!preview) return null;
  const sender = channel.lastMessageSenderName;
  return sender ? `${sender} : ${preview}` : preview;
}

/** From the visible channels: missions waiting for input (store order), then mentions (newest first). */
export function buildNowList(visible: readonly Channel[], mentionCounts: CounterMap): NowItem[] {
  const items: NowItem[] = [];
  for (const channel of visible) {
    if (items.length === NOW_LIST_LIMIT) return items;
    if (channel.channelType === "mission" && channelMissionStatus(channel) === NEEDS_INPUT) {
      items.push({
        kind: "mission",
        channelId: channel.id,
        title: channel.name,
        subtitle: translate(
          "common.nowMissionWaiting",
          "L'agent attend votre réponse pour continuer",
        ),
      });
    }
  }

  const mentioned = visible
    .filter((channel) => countOf(mentionCounts, channel.id) > 0)
    .sort((a, b) => compareText(b.lastMessageAt ?? "", a.lastMessageAt ?? ""));
  for (const channel of mentioned) {
    if (items.length === NOW_LIST_LIMIT) break;
    items.push({
      kind: "mention",
      channelId: channel.id,
      title: mentionTitle(countOf(mentionCounts, channel.id), channel.name),
      subtitle: mentionSubtitle(channel),
    });
  }
  return items;
}

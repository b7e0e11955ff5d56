// Recently visited places for the header bar's back/forward/recent controls.
import type { Channel } from "../../api/types";

export const HISTORY_LIMIT = 20;

export interface HistoryEntry {
  url: string;
  label: string;
  type: string;
  visitedAt: number;
}

/** Translation keys (under "common.") of the labelled pages. */
const PAGE_LABELS: Record<string, string> = {
  "/unread": "unreadPage.title",
  "/browse": "browseChannels",
  "/profile": "profilePage.title",
  "/settings": "settingsPage.title",
  "/": "home",
  "": "home",
};

const CHANNEL_PATH = /\/channels\/([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})/i;

/** Page entries carry their label as a catalogue key under "common."; channels their name. */
export function historyEntryFor(
  path: string,
  channels: readonly Channel[],
  now: number,
): HistoryEntry | null {
  const url = path.split(/[?#]/)[0];
  const pageKey = PAGE_LABELS[url];
  if (pageKey !== undefined) return { url, label: pageKey, type: "page", visitedAt: now };
  const match = CHANNEL_PATH.exec(url);
  if (!match) return null;
  const channel = channels.find((c) => c.id === match[1].toLowerCase() || c.id === match[1]);
  if (!channel) return null;
  return { url, label: channel.name, type: channel.channelType, visitedAt: now };
}

/** Puts the entry first, dropping any older entry of the same url; at most 20 entries. */
export function pushHistory(history: readonly HistoryEntry[], entry: HistoryEntry): HistoryEntry[] {
  return [entry, ...history.filter((e) => e.url !== entry.url)].slice(0, HISTORY_LIMIT);
}

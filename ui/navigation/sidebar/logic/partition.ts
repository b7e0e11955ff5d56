// How the channel list splits into the sidebar's sections. Store order is kept wherever no sort
// is named, so the server's order (directs first) shows through.

import { isFavoriteChannel } from "../../../api/records";
import type { Channel } from "../../../api/types";
import { keepIfSame } from "../../../state/immutable";
import { sortedByRecency } from "./recency";
import { compareText } from "./textOrder";

export interface CustomSection {
  name: string;
  /** Most recent first. */
  channels: Channel[];
}

export interface SidebarPartition {
  visible: Channel[];
  hidden: Channel[];
  favorites: Channel[];
  /** Sorted by name. */
  customSections: CustomSection[];
  channels: Channel[];
  projects: Channel[];
  /** Unordered here; see the mission grouping. */
  missions: Channel[];
  /** Most recent first. */
  directs: Channel[];
}

export function sectionOf(channel: Pick<Channel, "section">): string | null {
  return channel.section ? channel.section : null;
}

export function partitionChannels(list: readonly Channel[]): SidebarPartition {
  const visible: Channel[] = [];
  const hidden: Channel[] = [];
  const favorites: Channel[] = [];
  const bySection = new Map<string, Channel[]>();
  const channels: Channel[] = [];
  const projects: Channel[] = [];
  const missions: Channel[] = [];
  const directs: Channel[] = [];

  for (const channel of list) {
    if (channel.hidden === true) {
      hidden.push(channel);
      continue;
    }
    visible.push(channel);
    // A favourite is listed under "favourites" and again in its own section.
    if (isFavoriteChannel(channel)) favorites.push(channel);
    const section = sectionOf(channel);
    if (section !== null) {
      const members = bySection.get(section);
      if (members) members.push(channel);
      else bySection.set(section, [channel]);
      continue;
    }
    switch (channel.channelType) {
      case "direct":
        directs.push(channel);
        break;
      case "project":
        projects.push(channel);
        break;
      case "mission":
        missions.push(channel);
        break;
      default:
        channels.push(channel);
    }
  }

  const customSections = [...bySection.keys()]
    .sort(compareText)
    .map((name) => ({ name, channels: sortedByRecency(bySection.get(name) ?? []) }));

  return {
    visible,
    hidden,
    favorites,
    customSections,
    channels,
    projects,
    missions,
    directs: sortedByRecency(directs),
  };
}

/**
 * `next` with every list that holds the same channels as in `previous` replaced by the previous
 * one: a live message changes one channel record, and the sections, groups and lists that do not
 * show it keep their identity, so their memoised views do not draw again.
 */
export function keepUnchangedParts(
  previous: SidebarPartition | null,
  next: SidebarPartition,
): SidebarPartition {
  if (!previous) return next;
  const customSections = keepIfSame(
    previous.customSections,
    next.customSections.map((section) => {
      const before = previous.customSections.find((old) => old.name === section.name);
      if (!before) return section;
      const channels = keepIfSame(before.channels, section.channels);
      return channels === before.channels ? before : section;
    }),
  );
  return {
    visible: keepIfSame(previous.visible, next.visible),
    hidden: keepIfSame(previous.hidden, next.hidden),
    favorites: keepIfSame(previous.favorites, next.favorites),
    customSections,
    channels: keepIfSame(previous.channels, next.channels),
    projects: keepIfSame(previous.projects, next.projects),
    missions: keepIfSame(previous.missions, next.missions),
    directs: keepIfSame(previous.directs, next.directs),
  };
}

/** Every visible direct conversation, wherever it is filed, most recent first. */
export function directConversations(list: readonly Channel[]): Channel[] {
  return sortedByRecency(
    list.filter((channel) => channel.channelType === "direct" && channel.hidden !== true),
  );
}

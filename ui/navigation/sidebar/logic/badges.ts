// What a channel row shows besides its name: counters, boldness and the draft mark.

import { badgeText, type BadgeContent } from "../../../common/CounterBadge";
import { notificationPreferenceOf } from "../../../api/records";
import type { Channel } from "../../../api/types";

export type { BadgeContent };

// Accessible names in the interface language; French takes the singular for 1.
const plural = (count: number, one: string, many: string) => `${count} ${count > 1 ? many : one}`;

/** Nothing for counts of 0 or less. */
export function unreadBadge(count: number): BadgeContent | null {
  return count > 0 ? { text: badgeText(count), label: plural(count, "non lu", "non lus") } : null;
}

export function mentionBadge(count: number): BadgeContent | null {
  return count > 0
    ? { text: `@${badgeText(count)}`, label: plural(count, "mention", "mentions") }
    : null;
}

export interface RowMarks {
  /** White text and a bold name. */
  hasNews: boolean;
  unread: BadgeContent | null;
  mention: BadgeContent | null;
  showDraft: boolean;
}

export function rowMarks(
  channel: Pick<Channel, "notificationPreference">,
  unreadCount: number,
  mentionCount: number,
  hasDraft: boolean,
): RowMarks {
  // Muting silences the unread counter, never a mention.
  const muted = notificationPreferenceOf(channel) === "muted";
  const hasNews = (unreadCount > 0 && !muted) || mentionCount > 0;
  return {
    hasNews,
    unread: muted ? null : unreadBadge(unreadCount),
    mention: mentionBadge(mentionCount),
    showDraft: hasDraft && !hasNews,
  };
}

export function draftsBadge(count: number): BadgeContent | null {
  return count > 0
    ? { text: badgeText(count), label: plural(count, "brouillon", "brouillons") }
    : null;
}

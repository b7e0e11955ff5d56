// Turns a channel's loaded messages into the rows the list draws: repeated system lines hidden,
// consecutive messages of one sender grouped, day separators and the new-messages divider placed.
import type { Message } from "../../api/types";
import { sameLocalDay } from "../../common/dateTime";

export const GROUPING_WINDOW_MS = 300_000;

export type MessageRow =
  | { kind: "day"; key: string; date: Date }
  | { kind: "divider"; key: string }
  | { kind: "message"; key: string; message: Message; isGrouped: boolean };

const isSystem = (message: Message) => message.messageType === "system";

/** A run of identical system lines from one sender shows only its first. */
export function withoutRepeatedSystemLines(messages: readonly Message[]): Message[] {
  return messages.filter((message, index) => {
    const before = messages[index - 1];
    return !(
      isSystem(message) &&
      before !== undefined &&
      isSystem(before) &&
      before.content === message.content &&
      before.senderId === message.senderId
    );
  });
}

export function isGroupedWith(message: Message, predecessor: Message | undefined): boolean {
  if (!predecessor || predecessor.senderId !== message.senderId) return false;
  if (isSystem(message) || isSystem(predecessor)) return false;
  const gap = Date.parse(message.createdAt) - Date.parse(predecessor.createdAt);
  return gap < GROUPING_WINDOW_MS;
}

export function messageRows(
  messages: readonly Message[],
  lastReadMessageId: string | null | undefined,
): MessageRow[] {
  const shown = withoutRepeatedSystemLines(messages);
  const rows: MessageRow[] = [];
  const readIndex = lastReadMessageId
    ? shown.findIndex((message) => message.id === lastReadMessageId)
    : -1;
  if (lastReadMessageId && readIndex < 0 && shown.length > 0) {
    rows.push({ kind: "divider", key: "divider" });
  }
  shown.forEach((message, index) => {
    const predecessor = shown[index - 1];
    const date = new Date(message.createdAt);
    if (!predecessor || !sameLocalDay(date, new Date(predecessor.createdAt))) {
      rows.push({ kind: "day", key: `day-${message.id}`, date });
    }
    rows.push({
      kind: "message",
      key: message.id,
      message,
      isGrouped: isGroupedWith(message, predecessor),
    });
    if (index === readIndex && index < shown.length - 1) {
      rows.push({ kind: "divider", key: "divider" });
    }
  });
  return rows;
}

/**
 * How many rows now stand before the row that used to be first: what an older page added. Zero
 * when the first held message did not move (appends, edits) or is gone (a replaced list).
 */
export function rowsAddedBefore(
  before: readonly MessageRow[],
  after: readonly MessageRow[],
): number {
  const oldFirst = before.find((row) => row.kind === "message");
  if (!oldFirst || after.length === 0 || after[0].key === before[0]?.key) return 0;
  const index = after.findIndex((row) => row.key === oldFirst.key);
  if (index < 0) return 0;
  const oldIndex = before.indexOf(oldFirst);
  return Math.max(0, index - oldIndex);
}

export interface NewcomerWatch {
  ids: ReadonlySet<string>;
  /** Latest `createdAt` (ms) seen among other people's stored messages. */
  latestSeen: number;
}

export function newcomerWatchOf(
  messages: readonly Message[],
  currentUserId: string,
): NewcomerWatch {
  return advanceNewcomers({ ids: new Set(), latestSeen: -Infinity }, messages, currentUserId).watch;
}

const isOthersStored = (message: Message, currentUserId: string) =>
  message.senderId !== currentUserId && !message.id.startsWith("temp-");

/** Others' stored messages newer than anything seen before; own and optimistic ones never count. */
export function advanceNewcomers(
  watch: NewcomerWatch,
  messages: readonly Message[],
  currentUserId: string,
): { count: number; watch: NewcomerWatch } {
  let count = 0;
  let latestSeen = watch.latestSeen;
  for (const message of messages) {
    if (!isOthersStored(message, currentUserId)) continue;
    const at = Date.parse(message.createdAt);
    if (!watch.ids.has(message.id) && at > watch.latestSeen) count += 1;
    if (at > latestSeen) latestSeen = at;
  }
  return { count, watch: { ids: new Set(messages.map((m) => m.id)), latestSeen } };
}

// Kept for callers that still import it from here; the one definition lives in ui/common.

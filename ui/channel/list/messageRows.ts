// Turns a channel's loaded messages into the rows the list draws: repeated system lines hidden,
// consecutive messages of one sender grouped, day separators and the new-messages divider placed.
import type { Message } from "../../api/types";
import { sameLocalDay } from "../../common/dateTime";
import { isTemporaryId, stepsBetween, type ListStep } from "../../state/messageList";

export const GROUPING_WINDOW_MS = 300_000;
/** Messages this close after the one before them arrive in a burst (see `followsClosely`). */
export const BURST_WINDOW_MS = 300;

export type MessageRow =
  | { kind: "day"; key: string; date: Date }
  | { kind: "divider"; key: string }
  | {
      kind: "message";
      key: string;
      message: Message;
      isGrouped: boolean;
      /** Written within `BURST_WINDOW_MS` of the message before it, whoever wrote either. */
      followsClosely: boolean;
    };

const isSystem = (message: Message) => message.messageType === "system";

const isRepeatedSystemLine = (message: Message, before: Message | undefined) =>
  isSystem(message) &&
  before !== undefined &&
  isSystem(before) &&
  before.content === message.content &&
  before.senderId === message.senderId;

/** A run of identical system lines from one sender shows only its first. */
export function withoutRepeatedSystemLines(messages: readonly Message[]): Message[] {
  return messages.filter((message, index) => !isRepeatedSystemLine(message, messages[index - 1]));
}

/** How long after `predecessor` the message was written, in ms. */
const writtenAfter = (message: Message, predecessor: Message) =>
  Date.parse(message.createdAt) - Date.parse(predecessor.createdAt);

export function isGroupedWith(message: Message, predecessor: Message | undefined): boolean {
  if (!predecessor || predecessor.senderId !== message.senderId) return false;
  if (isSystem(message) || isSystem(predecessor)) return false;
  return writtenAfter(message, predecessor) < GROUPING_WINDOW_MS;
}

/**
 * Part of a burst: a live row fades in when it arrives alone, but in a burst the fade would keep a
 * band of the newest rows half transparent (and the list repainting every frame) while it lasts.
 */
export function followsClosely(message: Message, predecessor: Message | undefined): boolean {
  if (!predecessor) return false;
  const gap = writtenAfter(message, predecessor);
  return gap >= 0 && gap < BURST_WINDOW_MS;
}

export function messageRows(
  messages: readonly Message[],
  lastReadMessageId: string | null | undefined,
  currentUserId?: string,
): MessageRow[] {
  const model = new RowModel(lastReadMessageId, currentUserId);
  model.sync(messages);
  return model.rows;
}

/** The fields a row's grouping, day and visibility are drawn from: same ones, same rows. */
const samePlace = (a: Message, b: Message) =>
  a.id === b.id &&
  a.senderId === b.senderId &&
  a.createdAt === b.createdAt &&
  a.messageType === b.messageType &&
  (!isSystem(a) || a.content === b.content);

/**
 * A message keeps its row key from the optimistic copy to the server's (same client id), so the
 * row is drawn again in place, not replaced by a new one.
 */
const rowKeyOf = (message: Message) => message.clientId || message.id;

/**
 * The rows of a channel's loaded messages, kept up to date as the list changes. A live message
 * appended or a record replaced (a reaction, an edit, a deletion) costs a few rows' work
 * whatever the history; anything else (an older page, a reload) rebuilds them all.
 * `rows` is mutated in place: `version` tells a view that it changed.
 */
export class RowModel {
  rows: MessageRow[] = [];
  version = 0;
  /** Rows that the last change put before the first held row (an older page). */
  addedBefore = 0;
  /** Index of the new-messages divider row, or -1. */
  dividerIndex = -1;
  /**
   * The read place has been passed and no message new to the reader has come yet: the divider
   * goes before the next one. The user's own messages are never new to them.
   */
  private dividerDue = false;
  private source: readonly Message[] = [];
  /** The last message of the input and the last one that has rows (not a hidden repeat). */
  private lastInput: Message | undefined;
  private lastShown: Message | undefined;

  constructor(
    readonly lastReadMessageId: string | null | undefined,
    readonly currentUserId?: string,
  ) {}

  /** Brings the rows to `messages`; false when nothing changed. */
  sync(messages: readonly Message[]): boolean {
    if (messages === this.source) return false;
    const steps = this.source.length === 0 ? null : stepsBetween(this.source, messages);
    this.addedBefore = 0;
    if (!steps || !steps.every((step) => this.apply(step))) this.rebuild(messages);
    this.source = messages;
    this.version += 1;
    return true;
  }

  private apply(step: ListStep): boolean {
    return step.kind === "append" ? this.append(step.message) : this.replace(step);
  }

  private append(message: Message): boolean {
    // The read message arriving itself would move the divider: rare, rebuilt.
    if (message.id === this.lastReadMessageId) return false;
    const before = this.lastInput;
    this.lastInput = message;
    if (isRepeatedSystemLine(message, before)) return true;
    const predecessor = this.lastShown;
    this.pushMessage(message, predecessor);
    this.lastShown = message;
    return true;
  }

  private replace(step: Extract<ListStep, { kind: "replace" }>): boolean {
    const { previous, message } = step;
    if (!samePlace(previous, message)) return false;
    if (this.lastInput === previous) this.lastInput = message;
    if (this.lastShown === previous) this.lastShown = message;
    // Changes land near the newest end: look from there.
    for (let index = this.rows.length - 1; index >= 0; index -= 1) {
      const row = this.rows[index];
      if (row.kind === "message" && row.message.id === message.id) {
        this.rows[index] = { ...row, message };
        return true;
      }
    }
    // A hidden repeated system line changed: nothing drawn.
    return isSystem(message);
  }

  private pushMessage(message: Message, predecessor: Message | undefined) {
    if (this.dividerDue && message.senderId !== this.currentUserId) {
      this.dividerDue = false;
      this.dividerIndex = this.rows.length;
      this.rows.push({ kind: "divider", key: "divider" });
    }
    const key = rowKeyOf(message);
    const date = new Date(message.createdAt);
    if (!predecessor || !sameLocalDay(date, new Date(predecessor.createdAt))) {
      this.rows.push({ kind: "day", key: `day-${key}`, date });
    }
    this.rows.push({
      kind: "message",
      key,
      message,
      isGrouped: isGroupedWith(message, predecessor),
      followsClosely: followsClosely(message, predecessor),
    });
  }

  private rebuild(messages: readonly Message[]) {
    const previous = this.rows;
    this.rows = [];
    this.dividerIndex = -1;
    this.lastShown = undefined;
    this.lastInput = messages[messages.length - 1];
    const shown = withoutRepeatedSystemLines(messages);
    const lastRead = this.lastReadMessageId;
    const readIndex = lastRead ? shown.findIndex((message) => message.id === lastRead) : -1;
    // A read place older than the window: everything held is after it.
    this.dividerDue = !!lastRead && readIndex < 0;
    shown.forEach((message, index) => {
      this.pushMessage(message, shown[index - 1]);
      if (index === readIndex) this.dividerDue = true;
    });
    this.lastShown = shown[shown.length - 1];
    this.addedBefore = rowsAddedBefore(previous, this.rows);
  }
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

/**
 * Counts the newcomers of a list the reader is not following: others' stored messages newer
 * than anything seen before; own and optimistic ones never count. A live message costs one look
 * at that message, whatever the history; a list that changed otherwise is read whole.
 */
export class NewcomerWatch {
  private readonly ids = new Set<string>();
  /**
   * Latest `createdAt` (ms) among all stored messages seen, the user's own included: a window
   * holding only own messages must still place an older page put above it as old.
   */
  private latestSeen = -Infinity;
  private source: readonly Message[] = [];

  constructor(
    messages: readonly Message[],
    private readonly currentUserId: string,
  ) {
    this.advance(messages);
  }

  /** How many newcomers `messages` brings since the list seen last. */
  advance(messages: readonly Message[]): number {
    if (messages === this.source) return 0;
    const steps = stepsBetween(this.source, messages);
    const seen = this.latestSeen;
    let count = 0;
    const note = (message: Message) => {
      if (this.ids.has(message.id)) return;
      this.ids.add(message.id);
      if (isTemporaryId(message.id)) return;
      const at = Date.parse(message.createdAt);
      if (at > this.latestSeen) this.latestSeen = at;
      if (message.senderId !== this.currentUserId && at > seen) count += 1;
    };
    if (steps) for (const step of steps) note(step.message);
    else for (const message of messages) note(message);
    this.source = messages;
    return count;
  }
}

// Kept for callers that still import it from here; the one definition lives in ui/common.

// What the store keeps of a channel nobody is looking at. Every visited channel otherwise keeps
// all the history its reader paged through, and memory grows with each channel visited. A left
// channel keeps its newest page, so coming back draws at once; the snapshot taken on return
// merges into it and older history is paged again as the reader scrolls up.

import type { Id, Message } from "../api/types";
import { holdsMessage, isTemporaryId } from "./messageList";

/** Messages kept of a left channel: one page, as the server sends it. */
export const LEFT_CHANNEL_WINDOW = 50;

/** Optimistic copies (pending or failed sends) carry a temporary id until the server answers. */
const isUnsent = (message: Message) => isTemporaryId(message.id);

/**
 * The newest `size` messages of a list, plus any unsent copy older than them (a send the user
 * has not given up on is never dropped). The list itself when nothing is cut.
 */
export function newestWindow(
  list: readonly Message[],
  size: number = LEFT_CHANNEL_WINDOW,
): readonly Message[] {
  if (list.length <= size) return list;
  const start = list.length - size;
  const kept: Message[] = [];
  for (let index = 0; index < start; index += 1) {
    if (isUnsent(list[index])) kept.push(list[index]);
  }
  for (let index = start; index < list.length; index += 1) kept.push(list[index]);
  return kept;
}

/** Whether a loaded thread belongs to the channel: its replies are there, or its parent is held. */
export function threadOfChannel(
  parentId: Id,
  replies: readonly Message[],
  channelId: Id,
  channelMessages: readonly Message[] | undefined,
): boolean {
  if (replies.some((reply) => reply.channelId === channelId)) return true;
  return channelMessages !== undefined && holdsMessage(channelMessages, parentId);
}

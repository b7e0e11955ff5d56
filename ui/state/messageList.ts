// The per-channel message lists: oldest first, ordered by `createdAt`, equal instants in arrival
// order. Every function returns a new list on change and the given one otherwise.

import type { Message } from "../api/types";

const instantOf = (message: Message): number => Date.parse(message.createdAt);

/**
 * Adds a live or sent message: ignored when its id is held; drops any copy with the same client
 * id (the optimistic one); inserted after every message with an equal or earlier instant.
 * One pass over the list plus a scan from the end, which normally stops at once.
 */
export function insertMessage(list: readonly Message[], message: Message): readonly Message[] {
  const clientId = message.clientId || undefined;
  let replacesCopy = false;
  for (const held of list) {
    if (held.id === message.id) return list;
    if (clientId !== undefined && held.clientId === clientId) replacesCopy = true;
  }
  const next = replacesCopy ? list.filter((held) => held.clientId !== clientId) : list.slice();
  const time = instantOf(message);
  let position = next.length;
  // An unreadable instant compares false and so goes last.
  while (position > 0 && instantOf(next[position - 1]) > time) position -= 1;
  if (position === next.length) next.push(message);
  else next.splice(position, 0, message);
  return next;
}

/** Puts an older page before the held messages, without the ones already held. */
export function prependOlder(
  list: readonly Message[] | undefined,
  older: readonly Message[],
): readonly Message[] {
  if (!list) return older.slice();
  const held = new Set(list.map((message) => message.id));
  const unseen = older.filter((message) => !held.has(message.id));
  return unseen.length === 0 ? list : [...unseen, ...list];
}

/** Index of the message with that id, searching from the newest end where updates usually land. */
export function indexOfMessage(list: readonly Message[], messageId: string): number {
  for (let index = list.length - 1; index >= 0; index -= 1) {
    if (list[index].id === messageId) return index;
  }
  return -1;
}

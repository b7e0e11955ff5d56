// The per-channel message lists: oldest first, ordered by `createdAt`, equal instants in arrival
// order. Every function returns a new list on change and the given one otherwise.

import type { Message } from "../api/types";

const instantOf = (message: Message): number => Date.parse(message.createdAt);

/**
 * Adds a live or sent message: ignored when its id is held; drops any copy with the same client
 * id (the optimistic one); inserted after every message with an equal or earlier instant.
 * One pass over the list, one copy, and a scan from the end that normally stops at once.
 */
export function insertMessage(list: readonly Message[], message: Message): readonly Message[] {
  const id = message.id;
  const clientId = message.clientId || undefined;
  let copies = 0;
  let copyAt = -1;
  // Two loops so the common case (no client id) reads one key per held message.
  if (clientId === undefined) {
    for (let index = 0; index < list.length; index += 1) if (list[index].id === id) return list;
  } else {
    for (let index = 0; index < list.length; index += 1) {
      const held = list[index];
      if (held.id === id) return list;
      if (held.clientId === clientId) {
        copies += 1;
        copyAt = index;
      }
    }
  }
  if (copies === 0) {
    // One allocation of the final size: the common case appends.
    const position = insertionPoint(list, message);
    return position === list.length ? list.concat([message]) : list.toSpliced(position, 0, message);
  }
  const next =
    copies === 1 ? list.toSpliced(copyAt, 1) : list.filter((held) => held.clientId !== clientId);
  next.splice(insertionPoint(next, message), 0, message);
  return next;
}

/** After every message with an equal or earlier instant; an unreadable instant goes last. */
function insertionPoint(list: readonly Message[], message: Message): number {
  const time = instantOf(message);
  let position = list.length;
  while (position > 0 && instantOf(list[position - 1]) > time) position -= 1;
  return position;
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

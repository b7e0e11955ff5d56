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

const isOptimistic = (message: Message) => message.id.startsWith("temp-");

/** Same content, compared by value: a reload that changes nothing keeps the held record. */
function sameRecord(a: Message, b: Message): boolean {
  return a === b || JSON.stringify(a) === JSON.stringify(b);
}

/**
 * Merges a freshly fetched newest page into the held window instead of replacing it:
 * - held messages older than the page stay (loaded history and the reader's place survive),
 *   unless the page does not meet them (more than a page was missed: the window would have a
 *   hole, so only the page is kept and older history is paged again);
 * - the page's records win over held ones with the same id (identity kept when unchanged);
 * - held messages newer than the page (arrived live while it was fetched) stay;
 * - optimistic copies (pending or failed sends) stay unless the page holds their server copy.
 */
export function mergeNewestPage(
  held: readonly Message[] | undefined,
  page: readonly Message[],
  pageHasMore = true,
): readonly Message[] {
  if (!held || held.length === 0) return page.slice();
  const pageIds = new Set(page.map((message) => message.id));
  const first = page.length > 0 ? instantOf(page[0]) : Number.POSITIVE_INFINITY;
  const last = page.length > 0 ? instantOf(page[page.length - 1]) : Number.NEGATIVE_INFINITY;

  // The list is in time order: only its tail can overlap the page, so only the tail is read
  // closely (a reload into 10,000 held messages parses a few dozen instants, not all of them).
  let tailStart = held.length;
  while (tailStart > 0 && !(instantOf(held[tailStart - 1]) < first)) tailStart -= 1;
  const tail = held.slice(tailStart);
  const meets =
    !pageHasMore || tail.some((message) => pageIds.has(message.id)) || held.every(isOptimistic);

  let next: Message[];
  if (meets) {
    next = held.slice(0, tailStart);
  } else {
    // A hole between the held window and the page: older history is paged again later.
    next = held.slice(0, tailStart).filter(isOptimistic);
  }
  const heldById = new Map(tail.map((message) => [message.id, message]));
  for (const message of page) {
    const kept = heldById.get(message.id);
    next.push(kept && sameRecord(kept, message) ? kept : message);
  }
  let result: readonly Message[] = next;
  const pageClientIds = new Set(page.map((message) => message.clientId).filter(Boolean));
  for (const message of tail) {
    if (pageIds.has(message.id)) continue;
    const lateLive = !isOptimistic(message) && instantOf(message) > last;
    const unsent = isOptimistic(message) && !pageClientIds.has(message.clientId);
    if (lateLive || unsent) result = insertMessage(result, message);
  }
  const unchanged = result.length === held.length && result.every((m, i) => m === held[i]);
  return unchanged ? held : result;
}

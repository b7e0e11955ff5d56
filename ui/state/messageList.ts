// The per-channel message lists: oldest first, ordered by `createdAt`, equal instants in arrival
// order. Every function returns a new list on change and the given one otherwise.

import type { Message } from "../api/types";

const instantOf = (message: Message): number => Date.parse(message.createdAt);

// --- how a list came from the one before it ---
//
// Views that draw a list (the message list's rows, its newcomer count) ask what changed since the
// list they drew. For the live path (a message appended, a record replaced) the answer is a few
// steps instead of a walk over every held message. Anything else (a page merged or prepended, a
// removal) has no record: the view then rebuilds from the whole list, as it must anyway.

export type ListStep =
  | { kind: "append"; message: Message }
  | { kind: "replace"; index: number; previous: Message; message: Message };

interface Lineage {
  parent: Lineage | null;
  step: ListStep | null;
  depth: number;
}

/** Steps kept behind a list: a view further behind than this rebuilds. Bounds what is retained. */
const LINEAGE_DEPTH = 64;
const lineages = new WeakMap<readonly Message[], Lineage>();

function lineageOf(list: readonly Message[]): Lineage {
  let lineage = lineages.get(list);
  if (!lineage) {
    lineage = { parent: null, step: null, depth: 0 };
    lineages.set(list, lineage);
  }
  return lineage;
}

function recordStep(from: readonly Message[], to: readonly Message[], step: ListStep) {
  const parent = lineageOf(from);
  const depth = parent.depth + 1;
  lineages.set(
    to,
    depth > LINEAGE_DEPTH ? { parent: null, step, depth: 0 } : { parent, step, depth },
  );
}

/**
 * The steps that lead from `from` to `to`, oldest first; `[]` for the same list; `null` when
 * `to` did not come from `from` by recorded steps (the caller rebuilds).
 */
export function stepsBetween(
  from: readonly Message[],
  to: readonly Message[],
): readonly ListStep[] | null {
  if (from === to) return [];
  const target = lineageOf(from);
  const steps: ListStep[] = [];
  for (let node = lineages.get(to); node !== target; node = node.parent ?? undefined) {
    if (!node?.step) return null;
    steps.push(node.step);
  }
  return steps.reverse();
}

// --- which ids a list holds ---
//
// Adding a live message must not read every held message to find a duplicate. The newest list
// of a channel carries a set of its ids (and client ids); a change hands the set on to the list
// it makes, so the set is built once per list given whole and kept up to date one id at a time.
// An older list that handed its set on is read message by message if it is ever used again.

interface IdIndex {
  ids: Set<string>;
  clientIds: Map<string, number>;
}

const indexes = new WeakMap<readonly Message[], IdIndex>();
const handedOn = new WeakSet<readonly Message[]>();

/** The list's id set; none for a list that handed its set on to a newer one. */
function indexOf(list: readonly Message[]): IdIndex | null {
  let index = indexes.get(list);
  if (!index) {
    if (handedOn.has(list)) return null;
    index = { ids: new Set(), clientIds: new Map() };
    for (const message of list) addToIndex(index, message);
    indexes.set(list, index);
  }
  return index;
}

function addToIndex(index: IdIndex, message: Message) {
  index.ids.add(message.id);
  if (message.clientId) {
    index.clientIds.set(message.clientId, (index.clientIds.get(message.clientId) ?? 0) + 1);
  }
}

/**
 * The set of `from`, handed on to `to` (which holds the same messages until the caller adds or
 * removes its change); `null` when `from` had none to hand on.
 */
function handIndexOn(from: readonly Message[], to: readonly Message[]): IdIndex | null {
  const index = indexes.get(from);
  if (!index) return null;
  indexes.delete(from);
  handedOn.add(from);
  indexes.set(to, index);
  return index;
}

/** Whether the list holds a message with that id (constant time for the newest list). */
export function holdsMessage(list: readonly Message[], messageId: string): boolean {
  const index = indexOf(list);
  return index ? index.ids.has(messageId) : list.some((message) => message.id === messageId);
}

function copiesOf(list: readonly Message[], index: IdIndex | null, clientId: string): number {
  if (index) return index.clientIds.get(clientId) ?? 0;
  let copies = 0;
  for (const message of list) if (message.clientId === clientId) copies += 1;
  return copies;
}

/**
 * Adds a live or sent message: ignored when its id is held; drops any copy with the same client
 * id (the optimistic one); inserted after every message with an equal or earlier instant.
 * Constant work besides one copy of the list: the id check uses the list's id set, and the
 * insertion point is found from the end, where new messages land.
 */
export function insertMessage(list: readonly Message[], message: Message): readonly Message[] {
  if (holdsMessage(list, message.id)) return list;
  const index = indexOf(list);
  const clientId = message.clientId || undefined;
  const copies = clientId === undefined ? 0 : copiesOf(list, index, clientId);
  if (copies === 0) {
    const position = insertionPoint(list, message);
    // One allocation of the final size: the common case appends.
    const next =
      position === list.length ? list.concat([message]) : list.toSpliced(position, 0, message);
    if (position === list.length) recordStep(list, next, { kind: "append", message });
    const handed = handIndexOn(list, next);
    if (handed) addToIndex(handed, message);
    return next;
  }
  // The optimistic copy sits near the end: look for it from there.
  const next = list.slice();
  for (let at = next.length - 1, left = copies; at >= 0 && left > 0; at -= 1) {
    if (next[at].clientId === clientId) {
      index?.ids.delete(next[at].id);
      next.splice(at, 1);
      left -= 1;
    }
  }
  index?.clientIds.delete(clientId!);
  next.splice(insertionPoint(next, message), 0, message);
  const handed = handIndexOn(list, next);
  if (handed) addToIndex(handed, message);
  return next;
}

/** The list with the message at `index` replaced by a new record of the same message. */
export function replaceMessageAt(
  list: readonly Message[],
  index: number,
  message: Message,
): readonly Message[] {
  const previous = list[index];
  const next = list.slice();
  next[index] = message;
  recordStep(list, next, { kind: "replace", index, previous, message });
  handIndexOn(list, next);
  // A merge that renames a record is not the live path: its set is rebuilt when next needed.
  if (previous.id !== message.id || previous.clientId !== message.clientId) indexes.delete(next);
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
  const unseen = older.filter((message) => !holdsMessage(list, message.id));
  if (unseen.length === 0) return list;
  const next = [...unseen, ...list];
  const index = handIndexOn(list, next);
  if (index) for (const message of unseen) addToIndex(index, message);
  return next;
}

/** Index of the message with that id, searching from the newest end where updates usually land. */
export function indexOfMessage(list: readonly Message[], messageId: string): number {
  if (!holdsMessage(list, messageId)) return -1;
  for (let index = list.length - 1; index >= 0; index -= 1) {
    if (list[index].id === messageId) return index;
  }
  return -1;
}

/** An optimistic copy's id ("temp-…") until the server has stored the message. */
export function isTemporaryId(id: string | undefined | null): boolean {
  return typeof id === "string" && id.startsWith("temp-");
}

const isOptimistic = (message: Message) => isTemporaryId(message.id);

/** The oldest message the server has stored (unsent copies may sit before it). */
export function oldestStoredId(list: readonly Message[] | undefined): string | undefined {
  return list?.find((message) => !isOptimistic(message))?.id;
}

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

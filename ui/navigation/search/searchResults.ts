// The rows of the global search: local channel matches, then the server's people, messages and
// documents, as one list the keyboard moves through.
import type {
  ActorSearchHit,
  Channel,
  ChannelType,
  Document,
  Id,
  MessageSearchHit,
} from "../../api/types";

export const RESULT_LIMITS = { channel: 8, person: 5, message: 6, document: 5 } as const;

export type SearchResult =
  | { type: "channel"; id: Id; label: string; channelType: ChannelType }
  | { type: "person"; id: Id; label: string; subtitle?: string; hit: ActorSearchHit }
  | { type: "message"; id: Id; label: string; subtitle: string; channelId: Id }
  | { type: "document"; id: Id; label: string; subtitle?: string; documentId: Id };

export type ResultType = SearchResult["type"];

// Lower-cased names per channel list: the store hands out a new list only when it changes, so
// a keystroke compares against names folded once.
const foldedNames = new WeakMap<readonly Channel[], string[]>();

function foldedNamesOf(channels: readonly Channel[]): string[] {
  let names = foldedNames.get(channels);
  if (!names) {
    names = channels.map((channel) => channel.name.toLowerCase());
    foldedNames.set(channels, names);
  }
  return names;
}

/**
 * Channels whose name contains the query, case-insensitively, in store order, at most eight.
 * The query is matched as typed (a trailing space must be in the name too); a blank query
 * matches nothing. Runs at every keystroke: one pass over names folded once per list.
 */
export function matchChannels(
  channels: readonly Channel[],
  query: string,
  limit: number = RESULT_LIMITS.channel,
): SearchResult[] {
  if (query.trim() === "") return [];
  const needle = query.toLowerCase();
  const names = foldedNamesOf(channels);
  const found: SearchResult[] = [];
  for (let index = 0; index < channels.length; index += 1) {
    if (!names[index].includes(needle)) continue;
    const channel = channels[index];
    found.push({
      type: "channel",
      id: channel.id,
      label: channel.name,
      channelType: channel.channelType,
    });
    if (found.length === limit) break;
  }
  return found;
}

export function personResults(hits: readonly ActorSearchHit[]): SearchResult[] {
  return hits.slice(0, RESULT_LIMITS.person).map((hit) => ({
    type: "person",
    id: hit.id,
    label: hit.displayName,
    subtitle: hit.type ?? undefined,
    hit,
  }));
}

export function messageResults(hits: readonly MessageSearchHit[]): SearchResult[] {
  return hits.slice(0, RESULT_LIMITS.message).map((hit) => ({
    type: "message",
    id: hit.id,
    label: hit.content,
    subtitle: `${hit.senderName} · #${hit.channelName}`,
    channelId: hit.channelId,
  }));
}

export function documentResults(documents: readonly Document[]): SearchResult[] {
  return documents.slice(0, RESULT_LIMITS.document).map((doc) => ({
    type: "document",
    id: doc.id,
    label: doc.name,
    subtitle: doc.path || undefined,
    documentId: doc.id,
  }));
}

/** Arrow keys move the selection and stop at both ends. */
export function moveSelection(index: number, key: "ArrowDown" | "ArrowUp", count: number) {
  if (count === 0) return 0;
  return key === "ArrowDown" ? Math.min(index + 1, count - 1) : Math.max(index - 1, 0);
}

/** Where a chosen message opens: its channel, scrolled to it and highlighted. */
export function messageAddress(channelId: Id, messageId: Id): string {
  return `/channels/${channelId}?message=${encodeURIComponent(messageId)}`;
}

/** The server page of a document, opened in the system browser. */
export function documentPath(documentId: Id): string {
  return `/documents/files/${documentId}`;
}

/** Agents are drawn as agents: a hit with a class other than "User". */
export function isAgentHit(hit: Pick<ActorSearchHit, "type">): boolean {
  return !!hit.type && hit.type !== "User";
}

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

/**
 * Channels whose name contains the query, case-insensitively, in store order, at most eight.
 * The query is matched as typed (a trailing space must be in the name too); a blank query
 * matches nothing. Runs at every keystroke: one pass, no copy of the list.
 */
export function matchChannels(
  channels: readonly Channel[],
  query: string,
  limit: number = RESULT_LIMITS.channel,
): SearchResult[] {
  if (query.trim() === "") return [];
  const needle = query.toLowerCase();
  const found: SearchResult[] = [];
  for (const channel of channels) {
    if (!channel.name.toLowerCase().includes(needle)) continue;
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

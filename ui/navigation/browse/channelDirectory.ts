// The workspace's public channels for the browse page: the ones the user is in come from the
// channel store; the others are found through the channel suggestions the server gives for any
// channel the user can see, then read one by one for their topic and member count.
import type { ApiContextValue } from "../../api/context";
import { apiPath, withQuery } from "../../api/paths";
import type { Channel, ChannelMentionCandidate, Id } from "../../api/types";

export interface DirectoryEntry {
  id: Id;
  name: string;
  topic: string;
  memberCount: number | null;
  isMember: boolean;
}

const collator = new Intl.Collator("fr", { sensitivity: "base" });

function entryOf(channel: Channel, isMember: boolean): DirectoryEntry {
  return {
    id: channel.id,
    name: channel.name,
    topic: channel.topic || channel.description || "",
    memberCount: channel.membershipsCount ?? null,
    isMember,
  };
}

/** Public channels by name: the user's own (from the store) and the others found on the server. */
export function directoryEntries(
  mine: readonly Channel[],
  others: readonly Channel[],
): DirectoryEntry[] {
  const seen = new Set<Id>();
  const entries: DirectoryEntry[] = [];
  for (const channel of mine) {
    if (channel.channelType !== "public" || seen.has(channel.id)) continue;
    seen.add(channel.id);
    entries.push(entryOf(channel, true));
  }
  for (const channel of others) {
    if (channel.channelType !== "public" || seen.has(channel.id)) continue;
    seen.add(channel.id);
    entries.push(entryOf(channel, channel.isMember !== false));
  }
  return entries.sort((a, b) => collator.compare(a.name, b.name));
}

/** Entries whose name or topic holds the filter text, case- and accent-insensitively. */
export function filterDirectory(
  entries: readonly DirectoryEntry[],
  text: string,
): DirectoryEntry[] {
  const needle = fold(text.trim());
  if (needle === "") return [...entries];
  return entries.filter(
    (entry) => fold(entry.name).includes(needle) || fold(entry.topic).includes(needle),
  );
}

function fold(text: string): string {
  return text.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
}

/** A channel the user can see, to ask the server's channel suggestions from. */
export function anchorChannelId(channels: readonly Channel[]): Id | null {
  return (channels.find((c) => c.channelType !== "direct") ?? channels[0])?.id ?? null;
}

const DETAIL_CONCURRENCY = 4;

/**
 * The public channels the user is not in yet, with their records (topic, member count). The
 * suggestions name public channels and the user's own; only the unknown public ones are read.
 */
export async function discoverPublicChannels(
  api: Pick<ApiContextValue, "client" | "channels">,
  anchorId: Id,
  known: ReadonlySet<Id>,
  query = "",
): Promise<Channel[]> {
  const candidates = await api.client.get<ChannelMentionCandidate[]>(
    withQuery(apiPath`/channels/${anchorId}/mentionable_channels`, [["q", query]]),
  );
  const unknown = (candidates ?? []).filter((c) => c.channelType === "public" && !known.has(c.id));
  const found: Channel[] = [];
  for (let start = 0; start < unknown.length; start += DETAIL_CONCURRENCY) {
    const batch = unknown.slice(start, start + DETAIL_CONCURRENCY);
    const records = await Promise.all(
      batch.map((candidate) =>
        api.channels.show(candidate.id).then(
          (snapshot) => snapshot.channel ?? null,
          () => null,
        ),
      ),
    );
    for (const record of records) if (record) found.push(record);
  }
  return found;
}

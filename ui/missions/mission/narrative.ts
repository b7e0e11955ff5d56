// What the agent said and did for the user, built from the mission's events: summaries,
// prepared replies cut out of the agent's tags, deliveries by email or on a ticket, and answers.

import type { Message } from "../../api/types";
import type { MissionEvent } from "../controller/missionEvents";

export type NarrativeKind =
  | "message"
  | "result"
  | "prepared_reply"
  | "email_delivery"
  | "pulse_delivery"
  | "interaction_resolved";

export interface NarrativeEntry {
  kind: NarrativeKind;
  event: MissionEvent;
  sourceIndex: number;
  body: string;
  copies: string[];
  part: number;
  recipient?: string;
  ticket?: string;
}

const ACTOR_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
export const isActorId = (value: unknown): value is string =>
  typeof value === "string" && ACTOR_ID.test(value);

export const NARRATIVE_TYPES = new Set([
  "message",
  "result",
  "interaction_resolved",
  "email",
  "pulse_reply",
]);

/** `message` when it is a string, else `text`. */
export function eventText(event: MissionEvent): string {
  if (typeof event.message === "string") return event.message;
  return typeof event.text === "string" ? event.text : "";
}

const normalise = (text: string) => text.replace(/\r\n?/g, "\n").trim();

export const isHumanEvent = (event: MissionEvent) =>
  event.role === "user" || (typeof event.by === "string" && event.by !== "");

const isAgentMessage = (event: MissionEvent) => event.type === "message" && !isHumanEvent(event);

/** Splits copy recipients at commas, semicolons and line breaks. */
export function splitCopies(value: unknown): string[] {
  const texts = typeof value === "string" ? [value] : Array.isArray(value) ? value : [];
  return texts
    .filter((t): t is string => typeof t === "string")
    .flatMap((t) => t.split(/[,;\r\n]+/))
    .map((t) => t.trim())
    .filter((t) => t !== "");
}

export interface ParsedTags {
  summary: string;
  replies: string[];
  copies: string[];
}

const TAG = /<(reponse|copie)>([\s\S]*?)<\/\1>/gi;

/** Cuts the reply and copy tags out of an agent's text. */
export function parseTags(text: string): ParsedTags {
  const replies: string[] = [];
  const copies: string[] = [];
  let found = false;
  const rest = text.replace(TAG, (_match, name: string, content: string) => {
    found = true;
    if (name.toLowerCase() === "reponse") replies.push(content.trim());
    else copies.push(...splitCopies(content));
    // The cut leaves a line break so the texts on either side stay apart.
    return "\n";
  });
  return { summary: found ? rest.trim() : text, replies, copies };
}

// Live events arrive one by one while the narrative is rebuilt from the whole list: everything
// derived from one event is kept with that event (events are never modified once held), so a
// rebuild re-uses it and hands the view the same entry objects for unchanged rows.
const tagsCache = new WeakMap<MissionEvent, ParsedTags>();

function tagsOf(event: MissionEvent): ParsedTags {
  let parsed = tagsCache.get(event);
  if (!parsed) {
    parsed = parseTags(eventText(event));
    tagsCache.set(event, parsed);
  }
  return parsed;
}

function replyTextOf(event: MissionEvent): string {
  const parsed = tagsOf(event);
  return parsed.replies.length > 0 ? parsed.replies.join("\n\n") : parsed.summary;
}

const deliveryKey = (event: MissionEvent, text: string) =>
  `${event.run_id ?? "__legacy_single_run__"}\u0000${normalise(text)}`;

interface CachedEntries {
  signature: string;
  entries: NarrativeEntry[];
}
const entriesCache = new WeakMap<MissionEvent, CachedEntries>();

/** The entries of one event, re-using the previous ones when nothing they show changed. */
function keep(event: MissionEvent, signature: string, make: () => NarrativeEntry[]) {
  const cached = entriesCache.get(event);
  if (cached && cached.signature === signature) return cached.entries;
  // A later event can take one entry away (a reply delivered since): the others stay as they were.
  const entries = make().map(
    (entry) => cached?.entries.find((old) => sameEntry(old, entry)) ?? entry,
  );
  entriesCache.set(event, { signature, entries });
  return entries;
}

const sameEntry = (a: NarrativeEntry, b: NarrativeEntry) =>
  a.kind === b.kind &&
  a.body === b.body &&
  a.part === b.part &&
  a.sourceIndex === b.sourceIndex &&
  a.copies === b.copies &&
  a.recipient === b.recipient &&
  a.ticket === b.ticket;

function deliveryEntries(event: MissionEvent, sourceIndex: number): NarrativeEntry[] {
  const entry: NarrativeEntry = {
    event,
    sourceIndex,
    kind: event.type === "email" ? "email_delivery" : "pulse_delivery",
    body: replyTextOf(event),
    copies: splitCopies(event.cc),
    part: 0,
  };
  if (event.type === "email" && typeof event.to === "string" && event.to)
    entry.recipient = event.to;
  if (event.type === "pulse_reply" && event.ticket != null && event.ticket !== "") {
    entry.ticket = String(event.ticket);
  }
  return [entry];
}

function textEntries(
  event: MissionEvent,
  sourceIndex: number,
  parsed: ParsedTags,
  shownReplies: readonly string[],
): NarrativeEntry[] {
  const kind = event.type as "message" | "result";
  const entries: NarrativeEntry[] = [];
  let part = 0;
  if (parsed.summary.trim() !== "") {
    entries.push({ event, sourceIndex, kind, body: parsed.summary, copies: parsed.copies, part });
    part++;
  }
  for (const reply of shownReplies) {
    entries.push({
      event,
      sourceIndex,
      kind: "prepared_reply",
      body: reply,
      copies: parsed.copies,
      part,
    });
    part++;
  }
  return entries;
}

const HUMAN_TEXT: ParsedTags = { summary: "", replies: [], copies: [] };

export function buildNarrative(events: readonly MissionEvent[]): NarrativeEntry[] {
  const skipped = new Set<number>();
  for (let i = 0; i + 1 < events.length; i++) {
    const a = events[i];
    const b = events[i + 1];
    if (!isAgentMessage(a) || b.type !== "result") continue;
    if ((a.run_id ?? null) !== (b.run_id ?? null)) continue;
    const text = normalise(eventText(a));
    if (text !== "" && text === normalise(eventText(b))) skipped.add(i);
  }
  const delivered = new Set<string>();
  for (const e of events) {
    if (e.type !== "email" && e.type !== "pulse_reply") continue;
    const reply = replyTextOf(e);
    if (normalise(reply) !== "") delivered.add(deliveryKey(e, reply));
  }
  const entries: NarrativeEntry[] = [];
  events.forEach((event, sourceIndex) => {
    if (skipped.has(sourceIndex)) return;
    if (event.type === "interaction_resolved") {
      entries.push(
        ...keep(event, String(sourceIndex), () => [
          { event, sourceIndex, kind: "interaction_resolved", body: "", copies: [], part: 0 },
        ]),
      );
      return;
    }
    if (event.type === "email" || event.type === "pulse_reply") {
      entries.push(...keep(event, String(sourceIndex), () => deliveryEntries(event, sourceIndex)));
      return;
    }
    if (event.type !== "message" && event.type !== "result") return;
    const text = eventText(event);
    if (text.trim() === "") return;
    const parsed =
      event.type === "result" || isAgentMessage(event)
        ? tagsOf(event)
        : { ...HUMAN_TEXT, summary: text };
    const shown = parsed.replies.filter((reply) => !delivered.has(deliveryKey(event, reply)));
    const signature = `${sourceIndex}:${shown.length}:${shown.join("\u0000")}`;
    entries.push(...keep(event, signature, () => textEntries(event, sourceIndex, parsed, shown)));
  });
  return entries;
}

const PREFIX = /^\s*\[\s*de\s*:[^\]]*\]\s*/i;

/** Drops the "[De : name]" prefix of texts whose author is an actor id. */
const cleanedCache = new WeakMap<MissionEvent, MissionEvent>();

export function cleanUpAuthors(events: readonly MissionEvent[]): MissionEvent[] {
  return events.map((event) => {
    if (!isActorId(event.by)) return event;
    const field = "message" in event ? "message" : "text";
    const value = event[field];
    if (typeof value !== "string" || !PREFIX.test(value)) return event;
    let cleaned = cleanedCache.get(event);
    if (!cleaned) {
      cleaned = { ...event, [field]: value.replace(PREFIX, "") };
      cleanedCache.set(event, cleaned);
    }
    return cleaned;
  });
}

/** The channel's own messages as mission events, for when the mission has told nothing. */
const mirrorCache = new WeakMap<Message, MissionEvent>();

export function fallbackEvents(messages: readonly Message[]): MissionEvent[] {
  return messages
    .filter((m) => !m.deletedAt && m.messageType !== "system" && m.content.trim() !== "")
    .map((m) => {
      const cached = mirrorCache.get(m);
      if (cached) return cached;
      const agent = m.messageType === "agent_response";
      const mirror: MissionEvent = {
        type: "message",
        seq: `mirror-${m.id}`,
        message: m.content,
        role: agent ? "assistant" : "user",
        at: m.createdAt,
        ...(agent ? {} : { by: m.senderName }),
      };
      mirrorCache.set(m, mirror);
      return mirror;
    });
}

const enrichedCache = new WeakMap<MissionEvent, MissionEvent>();

/** Gives the narrative's source events the time and author of the matching fallback. */
function enrich(
  sources: readonly MissionEvent[],
  fallback: readonly MissionEvent[],
): Map<MissionEvent, MissionEvent> {
  const queues = new Map<string, { at?: string | null; by?: string | null; used: boolean }[]>();
  for (const f of fallback) {
    const key = eventText(f).trim();
    const queue = queues.get(key) ?? [];
    queue.push({ at: f.at, by: f.by, used: false });
    queues.set(key, queue);
  }
  const result = new Map<MissionEvent, MissionEvent>();
  for (const source of sources) {
    const item = queues.get(eventText(source).trim())?.find((q) => !q.used);
    if (!item) continue;
    item.used = true;
    const own = typeof source.by === "string" ? source.by.trim() : "";
    const by =
      own && !isActorId(source.by) ? own : item.by && !isActorId(item.by) ? item.by : source.by;
    const at = source.at || item.at;
    const previous = enrichedCache.get(source);
    if (previous && previous.at === at && previous.by === (by || source.by)) {
      result.set(source, previous);
      continue;
    }
    const enriched = { ...source, at, ...(by ? { by } : {}) };
    enrichedCache.set(source, enriched);
    result.set(source, enriched);
  }
  return result;
}

const shownEntryCache = new WeakMap<NarrativeEntry, NarrativeEntry>();

/** The narrative the view shows: the mission's own, else the channel's messages. */
export function chooseNarrative(
  events: readonly MissionEvent[],
  fallback: readonly MissionEvent[],
): NarrativeEntry[] {
  const own = buildNarrative(cleanUpAuthors(events));
  if (own.length === 0) return buildNarrative(fallback);
  if (fallback.length === 0) return own;
  const seen = new Set<MissionEvent>();
  const sources: MissionEvent[] = [];
  for (const entry of own) {
    if (seen.has(entry.event)) continue;
    seen.add(entry.event);
    sources.push(entry.event);
  }
  const enriched = enrich(sources, fallback);
  return own.map((entry) => {
    const event = enriched.get(entry.event);
    if (!event) return entry;
    const previous = shownEntryCache.get(entry);
    if (previous && previous.event === event) return previous;
    const shown = { ...entry, event };
    shownEntryCache.set(entry, shown);
    return shown;
  });
}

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

function replyTextOf(event: MissionEvent): string {
  const parsed = parseTags(eventText(event));
  return parsed.replies.length > 0 ? parsed.replies.join("\n\n") : parsed.summary;
}

const deliveryKey = (event: MissionEvent, text: string) =>
  `${event.run_id ?? "__legacy_single_run__"}\u0000${normalise(text)}`;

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
    const base = { event, sourceIndex };
    if (event.type === "interaction_resolved") {
      entries.push({ ...base, kind: "interaction_resolved", body: "", copies: [], part: 0 });
      return;
    }
    if (event.type === "email" || event.type === "pulse_reply") {
      const entry: NarrativeEntry = {
        ...base,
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
      entries.push(entry);
      return;
    }
    if (event.type !== "message" && event.type !== "result") return;
    const text = eventText(event);
    if (text.trim() === "") return;
    const parsed =
      event.type === "result" || isAgentMessage(event)
        ? parseTags(text)
        : { summary: text, replies: [], copies: [] };
    let part = 0;
    if (parsed.summary.trim() !== "") {
      entries.push({
        ...base,
        kind: event.type,
        body: parsed.summary,
        copies: parsed.copies,
        part: part++,
      });
    }
    for (const reply of parsed.replies) {
      if (delivered.has(deliveryKey(event, reply))) continue;
      entries.push({
        ...base,
        kind: "prepared_reply",
        body: reply,
        copies: parsed.copies,
        part: part++,
      });
    }
  });
  return entries;
}

const PREFIX = /^\s*\[\s*de\s*:[^\]]*\]\s*/i;

/** Drops the "[De : name]" prefix of texts whose author is an actor id. */
export function cleanUpAuthors(events: readonly MissionEvent[]): MissionEvent[] {
  return events.map((event) => {
    if (!isActorId(event.by)) return event;
    const field = "message" in event ? "message" : "text";
    const value = event[field];
    if (typeof value !== "string" || !PREFIX.test(value)) return event;
    return { ...event, [field]: value.replace(PREFIX, "") };
  });
}

/** The channel's own messages as mission events, for when the mission has told nothing. */
export function fallbackEvents(messages: readonly Message[]): MissionEvent[] {
  return messages
    .filter((m) => !m.deletedAt && m.messageType !== "system" && m.content.trim() !== "")
    .map((m) => {
      const agent = m.messageType === "agent_response";
      return {
        type: "message",
        seq: `mirror-${m.id}`,
        message: m.content,
        role: agent ? "assistant" : "user",
        at: m.createdAt,
        ...(agent ? {} : { by: m.senderName }),
      };
    });
}

/** Gives the narrative's source events the time and author of the matching fallback. */
function enrich(
  sources: MissionEvent[],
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
    result.set(source, { ...source, at: source.at || item.at, ...(by ? { by } : {}) });
  }
  return result;
}

/** The narrative the view shows: the mission's own, else the channel's messages. */
export function chooseNarrative(
  events: readonly MissionEvent[],
  fallback: readonly MissionEvent[],
): NarrativeEntry[] {
  const own = buildNarrative(cleanUpAuthors(events));
  if (own.length === 0) return buildNarrative(fallback);
  if (fallback.length === 0) return own;
  const sources: MissionEvent[] = [];
  for (const entry of own) if (!sources.includes(entry.event)) sources.push(entry.event);
  const enriched = enrich(sources, fallback);
  return own.map((entry) => ({ ...entry, event: enriched.get(entry.event) ?? entry.event }));
}

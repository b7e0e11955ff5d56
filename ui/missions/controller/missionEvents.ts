// Mission stream records, status groups, and the merge of backlog and live events into one
// ordered list without duplicates, each event attributed to a run.

export type MissionStatus =
  | "queued"
  | "claimed"
  | "provisioned"
  | "running"
  | "needs_input"
  | "harvested"
  | "done"
  | "failed"
  | "cancelled"
  | (string & {});

export type InteractionKind = "confirm" | "choice" | "question" | "link" | (string & {});

export interface InteractionOption {
  value: string;
  label?: string;
  description?: string;
}

export interface Interaction {
  id: string;
  prompt?: string;
  kind?: InteractionKind;
  options?: InteractionOption[];
  multi?: boolean;
  status?: string;
  run_id?: string;
}

export interface MissionEvent {
  type: string;
  seq?: number | string | null;
  run_id?: string | null;
  at?: string | null;
  status?: MissionStatus | null;
  message?: unknown;
  text?: unknown;
  role?: string | null;
  by?: string | null;
  interaction?: Interaction | null;
  id?: string | null;
  [key: string]: unknown;
}

export const STATUS_LABELS: Readonly<Record<string, string>> = {
  queued: "En file",
  claimed: "Attribué",
  provisioned: "Sandbox prêt",
  running: "En cours",
  needs_input: "En attente de vous",
  harvested: "Finalisation",
  done: "Terminé",
  failed: "Échec",
  cancelled: "Annulé",
};

export function statusLabel(status: string | null | undefined): string {
  if (!status) return "…";
  return STATUS_LABELS[status] ?? status;
}

const ACTIVE = new Set(["queued", "claimed", "provisioned", "running", "needs_input", "harvested"]);
const DORMANT = new Set(["done", "failed", "cancelled"]);
const SETTLED = new Set(["harvested", "done", "failed", "cancelled"]);
const PRE_RUN = new Set(["queued", "claimed", "provisioned"]);

/** An unknown status (not yet loaded) counts as active. */
export const isActiveStatus = (s: string | null | undefined) => !s || ACTIVE.has(s);
export const isDormantStatus = (s: string | null | undefined) => !!s && DORMANT.has(s);
export const isResumableStatus = (s: string | null | undefined) =>
  isDormantStatus(s) || s === "harvested";
export const isSettledStatus = (s: string | null | undefined) => !!s && SETTLED.has(s);
export const isPreRunStatus = (s: string | null | undefined) => !!s && PRE_RUN.has(s);

// One collation for every key of a controller's life; only stability matters.
const collator = new Intl.Collator("en");

function canonicalJson(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonicalJson).join(",")}]`;
  if (value !== null && typeof value === "object") {
    const record = value as Record<string, unknown>;
    const keys = Object.keys(record)
      .filter((k) => record[k] !== undefined)
      .sort(collator.compare);
    return `{${keys.map((k) => `${JSON.stringify(k)}:${canonicalJson(record[k])}`).join(",")}}`;
  }
  return JSON.stringify(value) ?? "null";
}

/** The event without `run_id` and `at`, as JSON with sorted keys at every depth. */
export function canonicalKey(event: MissionEvent): string {
  const rest: Record<string, unknown> = {};
  for (const key of Object.keys(event))
    if (key !== "run_id" && key !== "at") rest[key] = event[key];
  return canonicalJson(rest);
}

function sequenceOf(event: MissionEvent): number | null {
  const seq = typeof event.seq === "string" ? Number(event.seq) : event.seq;
  return typeof seq === "number" && Number.isFinite(seq) && seq !== 0 ? seq : null;
}

/** A mirror sequence ("mirror-<id>") is a sequence too: its identity is its own text. */
function sequenceIdentity(event: MissionEvent): string | null {
  if (typeof event.seq === "string" && event.seq !== "" && Number.isNaN(Number(event.seq))) {
    return `seq:${event.seq}`;
  }
  const seq = sequenceOf(event);
  return seq === null ? null : `seq:${seq}`;
}

export interface IdentityLedger {
  identities: Set<string>;
  unsequencedCounts: Map<string, number>;
}

export const createLedger = (): IdentityLedger => ({
  identities: new Set(),
  unsequencedCounts: new Map(),
});

function findRunStart(events: readonly MissionEvent[], runId: string): number {
  const first = events.findIndex((e) => e.run_id === runId);
  if (first >= 0) return first;
  for (let i = events.length - 1; i >= 0; i--) {
    const e = events[i];
    if (!e.run_id && e.type === "status" && isPreRunStatus(e.status)) return i;
  }
  return 0;
}

/**
 * Appends the backlog's events not held yet, in backlog order, to `held`. Occurrence numbers
 * restart at 1 for every backlog, so loading the same backlog again adds nothing. Returns
 * `held` itself when nothing was kept.
 */
export function mergeBacklog(
  ledger: IdentityLedger,
  held: readonly MissionEvent[],
  backlog: readonly MissionEvent[],
  runId: string,
): readonly MissionEvent[] {
  const start = findRunStart(backlog, runId);
  const localCounts = new Map<string, number>();
  const kept: MissionEvent[] = [];
  backlog.forEach((event, index) => {
    let identity = sequenceIdentity(event);
    if (identity === null) {
      const key = canonicalKey(event);
      const k = (localCounts.get(key) ?? 0) + 1;
      localCounts.set(key, k);
      if (k > (ledger.unsequencedCounts.get(key) ?? 0)) ledger.unsequencedCounts.set(key, k);
      identity = `legacy:${key}:${k}`;
    }
    if (ledger.identities.has(identity)) return;
    ledger.identities.add(identity);
    const run = event.run_id || (index >= start ? runId : `historical-before:${runId}`);
    kept.push({ ...event, run_id: run });
  });
  return kept.length === 0 ? held : [...held, ...kept];
}

/**
 * The live event as it is held, or null when it is a duplicate. A live event without `at` is
 * stamped with `now`.
 */
export function acceptLiveEvent(
  ledger: IdentityLedger,
  event: MissionEvent,
  currentRun: string | null,
  now: () => string,
): MissionEvent | null {
  const stamped = event.at ? event : { ...event, at: now() };
  let identity = sequenceIdentity(stamped);
  if (identity === null) {
    const key = canonicalKey(stamped);
    const k = (ledger.unsequencedCounts.get(key) ?? 0) + 1;
    ledger.unsequencedCounts.set(key, k);
    identity = `legacy:${key}:${k}`;
  }
  if (ledger.identities.has(identity)) return null;
  ledger.identities.add(identity);
  return { ...stamped, run_id: stamped.run_id || currentRun || "unidentified-run" };
}

export interface PendingInteraction extends Interaction {
  run_id?: string;
}

/** The interactions waiting for an answer, favouring the current run's. */
export function pendingInteractions(
  events: readonly MissionEvent[],
  currentRun: string | null,
  dismissed: ReadonlySet<string>,
): PendingInteraction[] {
  if (!currentRun) return [];
  const resolved = new Set<string>();
  for (const e of events) if (e.type === "interaction_resolved" && e.id) resolved.add(e.id);
  const latest = new Map<string, PendingInteraction>();
  for (const e of events) {
    const interaction = e.type === "interaction" ? e.interaction : null;
    if (!interaction?.id) continue;
    latest.set(interaction.id, {
      ...interaction,
      run_id: e.run_id || interaction.run_id,
    });
  }
  const kept = [...latest.values()].filter(
    (i) => !resolved.has(i.id) && !dismissed.has(i.id) && (i.status ?? "pending") === "pending",
  );
  const ofCurrent = kept.filter((i) => i.run_id === currentRun);
  return ofCurrent.length > 0 ? ofCurrent : kept;
}

/** Something was said or asked after the interaction was first asked. */
export function isSuperseded(events: readonly MissionEvent[], interactionId: string): boolean {
  const first = events.findIndex(
    (e) => e.type === "interaction" && e.interaction?.id === interactionId,
  );
  if (first < 0) return false;
  for (let i = first + 1; i < events.length; i++) {
    const t = events[i].type;
    if (t === "message" || t === "result" || t === "interaction") return true;
  }
  return false;
}

export interface TodoItem {
  content?: string;
  activeForm?: string;
  status?: string;
}

/** The plan of the last "todos" event that carries a list. */
export function latestTodos(events: readonly MissionEvent[]): TodoItem[] {
  for (let i = events.length - 1; i >= 0; i--) {
    const e = events[i];
    if (e.type === "todos" && Array.isArray(e.todos)) return e.todos as TodoItem[];
  }
  return [];
}

/** The status of the backlog's last "status" event that carries one. */
export function lastStatusOf(events: readonly MissionEvent[]): string | null {
  for (let i = events.length - 1; i >= 0; i--) {
    const e = events[i];
    if (e.type === "status" && e.status) return e.status;
  }
  return null;
}

/**
 * Puts events that were missed live (`missed`, from a later backlog) back in sequence among
 * the held ones: each goes before the first held event with a higher sequence number.
 */
export function insertBySequence(
  held: readonly MissionEvent[],
  missed: readonly MissionEvent[],
): MissionEvent[] {
  const result = [...held];
  for (const event of missed) {
    const seq = sequenceOf(event);
    const at =
      seq === null
        ? -1
        : result.findIndex((e) => {
            const other = sequenceOf(e);
            return other !== null && other > seq;
          });
    if (at < 0) result.push(event);
    else result.splice(at, 0, event);
  }
  return result;
}

const textOf = (event: MissionEvent): string =>
  typeof event.message === "string"
    ? event.message
    : typeof event.text === "string"
      ? event.text
      : "";

/**
 * Why the mission failed: the error carried by its last "failed" status event, else the last
 * error line ("log" at level "error") of the run that failed, before that status. Null when
 * the mission has not failed or said nothing about it.
 */
export function failureReason(events: readonly MissionEvent[]): string | null {
  let at = events.length - 1;
  while (at >= 0 && !(events[at].type === "status" && events[at].status === "failed")) at--;
  if (at < 0) return null;
  const failed = events[at];
  if (typeof failed.error === "string" && failed.error.trim() !== "") return failed.error.trim();
  for (let i = at - 1; i >= 0; i--) {
    const e = events[i];
    if (e.run_id !== failed.run_id) continue;
    if (e.type === "log" && e.level === "error" && textOf(e).trim() !== "") return textOf(e).trim();
  }
  return null;
}

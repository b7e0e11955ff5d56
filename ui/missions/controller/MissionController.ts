// The controller one open mission view owns: loads the mission's snapshot, follows the current
// run's live stream, merges events without duplicates, and carries out answers, wake-ups,
// cancelling and the move to a new run, each guarded by a generation number.

import { ApiError } from "../../api/client";
import type { MissionsResource } from "../../api/resources/missions";
import type { MissionState, MissionStreamSnapshot } from "../../api/types";
import type { CableState } from "../../realtime/CableConnection";
import { systemClock, type Clock, type TimerHandle } from "../../realtime/clock";
import {
  subscribeSignedStream,
  type SignedStreamHandle,
  type SignedStreamOptions,
} from "../../realtime/signedStream";
import {
  acceptLiveEvent,
  createLedger,
  insertBySequence,
  isResumableStatus,
  isSettledStatus,
  lastStatusOf,
  latestTodos,
  mergeBacklog,
  pendingInteractions,
  type MissionEvent,
  type PendingInteraction,
  type TodoItem,
} from "./missionEvents";

export type ContinuationPhase = "idle" | "requesting" | "reconnecting" | "reconnect_failed";
export type StreamConnection = CableState;

export interface MissionControllerState {
  runId: string | null;
  events: readonly MissionEvent[];
  status: string | null;
  connection: StreamConnection;
  todos: readonly TodoItem[];
  pendingInteractions: readonly PendingInteraction[];
  loading: boolean;
  error: string | null;
  interactionError: string | null;
  wakeError: string | null;
  continuationPhase: ContinuationPhase;
  continuationError: string | null;
}

/** The body of the respond request, built for the interaction's kind. */
export type InteractionAnswerBody = { selected: string[]; text?: string } | { text: string };

export const confirmAnswer = (yes: boolean): InteractionAnswerBody =>
  yes ? { selected: ["yes"], text: "oui" } : { selected: ["no"], text: "non" };
export const choiceAnswer = (values: string[]): InteractionAnswerBody => ({ selected: values });
export const textAnswer = (text: string): InteractionAnswerBody => ({ text });

export const TEXTS = {
  streamUnavailable: "Flux indisponible",
  noLiveStream: "Le nouveau run ne fournit pas de connexion temps réel. Réessayez.",
  connectTooSlow: "La connexion au nouveau run prend trop de temps. Réessayez.",
  waitTooSlow: "La reconnexion de la mission prend trop de temps. Réessayez.",
  resumedWithoutRun: "La mission a repris sans indiquer son nouveau run.",
  interactionClosed: "Cette demande n’est plus active. La mission a été actualisée.",
  answerFailed: "La réponse n’a pas pu être envoyée. Réessayez.",
  wakeFailed: "La reprise a échoué. Réessayez.",
  wakeWithoutRun: "La reprise n’a pas indiqué le run à reconnecter.",
  wakeFollowUpFailed: "La reconnexion de la mission a échoué. Réessayez.",
  continueFailed: "La reprise de la mission a échoué. Réessayez.",
} as const;

export const CONNECT_LIMIT_MS = 90_000;
export const WAIT_LIMIT_MS = 90_000;
export const WAIT_STEP_MS = 750;
/** After the live stream connects: time for its subscription to be confirmed. */
export const CATCH_UP_DELAY_MS = 300;
const CLOSED_STATUSES = new Set([404, 409, 410, 422]);

export type MissionApi = Pick<
  MissionsResource,
  "show" | "stream" | "sendInput" | "respondInteraction" | "cancel" | "wake"
>;

export interface MissionControllerOptions {
  api: MissionApi;
  openStream?: (options: SignedStreamOptions) => SignedStreamHandle;
  clock?: Clock;
}

/** A newer action, mission or close made this step's result irrelevant. */
class Superseded extends Error {}

const messageOf = (failure: unknown): string =>
  failure instanceof Error && failure.message ? failure.message : "";

function initialState(): MissionControllerState {
  return {
    runId: null,
    events: [],
    status: null,
    connection: "idle",
    todos: [],
    pendingInteractions: [],
    loading: false,
    error: null,
    interactionError: null,
    wakeError: null,
    continuationPhase: "idle",
    continuationError: null,
  };
}

export class MissionController {
  private state = initialState();
  private readonly listeners = new Set<() => void>();
  private readonly api: MissionApi;
  private readonly openStream: (options: SignedStreamOptions) => SignedStreamHandle;
  private readonly clock: Clock;

  private missionId: string | null = null;
  private openedMissionId: string | null = null;
  private pendingRun: string | null = null;
  private generation = 0;
  private connectionTimer: TimerHandle | null = null;
  private dismissed = new Set<string>();
  private ledger = createLedger();
  private loadToken = 0;
  private stream: SignedStreamHandle | null = null;

  constructor(options: MissionControllerOptions) {
    this.api = options.api;
    this.openStream = options.openStream ?? subscribeSignedStream;
    this.clock = options.clock ?? systemClock;
  }

  // --- observation -----------------------------------------------------------------------

  getState = (): MissionControllerState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private update(patch: Partial<MissionControllerState>): void {
    const next = { ...this.state, ...patch };
    if (patch.events !== undefined) next.todos = latestTodos(next.events);
    if (patch.events !== undefined || patch.runId !== undefined || patch.pendingInteractions) {
      next.pendingInteractions = pendingInteractions(next.events, next.runId, this.dismissed);
    }
    this.state = next;
    for (const listener of this.listeners) listener();
  }

  /** Recomputes the pending interactions after the dismissed set changed. */
  private refreshPending(patch: Partial<MissionControllerState> = {}): void {
    this.update({ ...patch, pendingInteractions: [] });
  }

  // --- opening, loading, live stream -------------------------------------------------------

  open(missionId: string): void {
    this.missionId = missionId;
    this.load();
  }

  close(): void {
    this.generation++;
    this.loadToken++;
    this.clearTimer();
    this.closeStream();
  }

  refresh(): void {
    if (this.missionId) this.load();
  }

  private load(): void {
    const missionId = this.missionId;
    if (!missionId) return;
    const token = ++this.loadToken;
    this.closeStream();
    if (missionId !== this.openedMissionId) {
      this.openedMissionId = missionId;
      this.generation++;
      this.clearTimer();
      this.pendingRun = null;
      this.ledger = createLedger();
      this.dismissed = new Set();
      this.update({ ...initialState(), connection: this.state.connection, loading: true });
    }
    this.api.stream(missionId).then(
      (snapshot) => {
        if (token === this.loadToken) this.applySnapshot(snapshot, token);
      },
      (failure: unknown) => {
        if (token !== this.loadToken) return;
        const text = messageOf(failure) || TEXTS.streamUnavailable;
        if (this.pendingRun) {
          this.failContinuation(text);
          this.update({ loading: false });
        } else {
          this.update({ error: text, loading: false });
        }
      },
    );
  }

  private applySnapshot(snapshot: MissionStreamSnapshot, token: number): void {
    const run = snapshot.run_id || null;
    if (run !== this.state.runId) {
      this.dismissed = new Set();
      this.update({ interactionError: null });
    }
    const backlog = (snapshot.events ?? []) as MissionEvent[];
    const events = mergeBacklog(this.ledger, this.state.events, backlog, run ?? "unidentified-run");
    this.update({
      runId: run,
      events,
      status: lastStatusOf(backlog) ?? snapshot.status ?? null,
      loading: false,
    });
    if (snapshot.ws_url && snapshot.signed_stream_name) {
      this.stream = this.openStream({
        url: snapshot.ws_url,
        signedStreamName: snapshot.signed_stream_name,
        onStateChange: (state) => {
          if (token !== this.loadToken) return;
          this.update({ connection: state });
          if (state === "connected") {
            // Events published before the subscription took hold, or while the connection
            // was down, are in the backlog only: merge it once the subscription is in place.
            this.clock.setTimeout(() => this.catchUp(token), CATCH_UP_DELAY_MS);
          }
          if (state === "connected" && this.pendingRun !== null && this.pendingRun === run) {
            this.clearTimer();
            this.pendingRun = null;
            this.update({ continuationPhase: "idle", continuationError: null });
          }
        },
        onEvent: (message) => {
          if (token === this.loadToken) this.appendLive(message);
        },
      });
    } else if (this.pendingRun !== null && this.pendingRun === run) {
      this.failContinuation(TEXTS.noLiveStream);
    }
  }

  /** Merges the current backlog after a reconnection, keeping the open stream. */
  private catchUp(token: number): void {
    const missionId = this.missionId;
    if (!missionId) return;
    this.api.stream(missionId).then(
      (snapshot) => {
        if (token !== this.loadToken || (snapshot.run_id || null) !== this.state.runId) return;
        const backlog = (snapshot.events ?? []) as MissionEvent[];
        const held = this.state.events;
        const merged = mergeBacklog(
          this.ledger,
          held,
          backlog,
          this.state.runId ?? "unidentified-run",
        );
        if (merged === held) return;
        // What was missed goes back in its place, so the narrative keeps its order.
        const events = insertBySequence(held, merged.slice(held.length));
        this.update({ events, status: lastStatusOf(events) ?? this.state.status });
      },
      () => undefined,
    );
  }

  private appendLive(message: unknown): void {
    if (message === null || typeof message !== "object" || Array.isArray(message)) return;
    const event = message as MissionEvent;
    if (typeof event.type !== "string") return;
    const patch: Partial<MissionControllerState> = {};
    if (event.type === "status" && typeof event.status === "string" && event.status) {
      patch.status = event.status;
    }
    const held = acceptLiveEvent(this.ledger, event, this.state.runId, () =>
      new Date(this.clock.now()).toISOString(),
    );
    if (held) patch.events = [...this.state.events, held];
    if (patch.status !== undefined || patch.events !== undefined) this.update(patch);
  }

  private closeStream(): void {
    const stream = this.stream;
    this.stream = null;
    stream?.disconnect();
  }

  private clearTimer(): void {
    if (this.connectionTimer !== null) this.clock.clearTimeout(this.connectionTimer);
    this.connectionTimer = null;
  }

  // --- continuations ----------------------------------------------------------------------

  private newContinuation(): number {
    const generation = ++this.generation;
    this.clearTimer();
    this.pendingRun = null;
    this.update({ continuationPhase: "requesting", continuationError: null, error: null });
    return generation;
  }

  private failContinuation(text: string): void {
    this.clearTimer();
    this.update({
      continuationPhase: this.pendingRun ? "reconnect_failed" : "idle",
      continuationError: text,
    });
  }

  private switchToRun(run: string, status: string | null, generation: number): void {
    if (generation !== this.generation) return;
    this.pendingRun = run;
    this.dismissed = new Set();
    this.refreshPending({
      runId: run,
      interactionError: null,
      ...(status ? { status } : {}),
      connection: "connecting",
      continuationPhase: "reconnecting",
      continuationError: null,
    });
    this.clearTimer();
    this.connectionTimer = this.clock.setTimeout(() => {
      this.connectionTimer = null;
      if (generation === this.generation && this.pendingRun === run) {
        this.failContinuation(TEXTS.connectTooSlow);
      }
    }, CONNECT_LIMIT_MS);
    this.load();
  }

  private sleep(ms: number): Promise<void> {
    return new Promise((resolve) => this.clock.setTimeout(resolve, ms));
  }

  /** Polls the mission until it reports a run other than `previousRun`, or a live one. */
  private async waitForNewRun(
    previousRun: string | null,
    generation: number,
  ): Promise<MissionState & { run_id: string }> {
    const missionId = this.missionId;
    if (!missionId) throw new Superseded();
    const deadline = this.clock.now() + WAIT_LIMIT_MS;
    for (;;) {
      const record = await this.api.show(missionId);
      // Nobody will use the answer once a newer action or mission took over: stop polling.
      if (generation !== this.generation) throw new Superseded();
      const run = record.run_id;
      if (run && (run !== previousRun || !isSettledStatus(record.synapse_status))) {
        return { ...record, run_id: run };
      }
      if (this.clock.now() >= deadline) throw new Error(TEXTS.waitTooSlow);
      await this.sleep(WAIT_STEP_MS);
      if (generation !== this.generation) throw new Superseded();
    }
  }

  // --- operations ---------------------------------------------------------------------------

  async sendInput(text: string): Promise<void> {
    if (!this.missionId || text.trim() === "") return;
    await this.api.sendInput(this.missionId, text);
  }

  /** Rejects with an Error whose message is the text to show on the answering card. */
  async respondInteraction(interactionId: string, answer: InteractionAnswerBody): Promise<void> {
    const missionId = this.missionId;
    if (!missionId) return;
    const previousRun = this.state.runId;
    const generation = this.newContinuation();
    this.update({ interactionError: null });
    try {
      const result = await this.api.respondInteraction(missionId, interactionId, answer);
      if (generation !== this.generation) return;
      let newRun = result.run_id || null;
      let newStatus: string | null = result.status ?? null;
      const changed = newRun !== null && newRun !== previousRun;
      if (result.resumed && !changed) {
        const record = await this.waitForNewRun(previousRun, generation);
        newRun = record.run_id;
        newStatus = record.synapse_status ?? null;
      }
      if (result.resumed || changed) {
        if (!newRun) throw new Error(TEXTS.resumedWithoutRun);
        this.switchToRun(newRun, newStatus, generation);
      } else {
        this.update({ continuationPhase: "idle" });
      }
    } catch (failure) {
      if (failure instanceof Superseded) return;
      if (failure instanceof ApiError && CLOSED_STATUSES.has(failure.status)) {
        if (generation === this.generation) {
          this.dismissed.add(interactionId);
          this.refreshPending({
            interactionError: TEXTS.interactionClosed,
            continuationPhase: "idle",
          });
          this.refresh();
        }
        throw new Error(TEXTS.interactionClosed, { cause: failure });
      }
      const text = messageOf(failure) || TEXTS.answerFailed;
      if (generation === this.generation) this.failContinuation(text);
      throw new Error(text, { cause: failure });
    }
  }

  async cancel(): Promise<void> {
    if (!this.missionId) return;
    await this.api.cancel(this.missionId);
    this.update({ runId: null, interactionError: null, status: "cancelled" });
  }

  /** Whether the server reported the mission woken; rejects when the wake failed. */
  async wake(text?: string): Promise<boolean> {
    const missionId = this.missionId;
    if (!missionId) return false;
    const previousRun = this.state.runId;
    const generation = this.newContinuation();
    this.update({ wakeError: null });
    const given = text !== undefined && text !== "" ? text : undefined;
    let result;
    try {
      result = await this.api.wake(missionId, given);
    } catch (failure) {
      const message = messageOf(failure) || TEXTS.wakeFailed;
      if (generation === this.generation) {
        this.update({ wakeError: message });
        this.failContinuation(message);
      }
      throw failure;
    }
    if (generation !== this.generation) return result.woken;
    try {
      let newRun = result.run_id || null;
      let newStatus: string | null = result.status ?? null;
      const needsWait =
        (given !== undefined && (newRun === null || newRun === previousRun)) ||
        (!result.woken && (newRun === null || isSettledStatus(newStatus)));
      if (needsWait) {
        const record = await this.waitForNewRun(previousRun, generation);
        newRun = record.run_id;
        newStatus = record.synapse_status ?? null;
      }
      if (!newRun) throw new Error(TEXTS.wakeWithoutRun);
      this.switchToRun(newRun, newStatus ?? "queued", generation);
    } catch (failure) {
      if (failure instanceof Superseded) return result.woken;
      const message = messageOf(failure) || TEXTS.wakeFollowUpFailed;
      if (generation === this.generation) {
        this.update({ wakeError: message });
        this.failContinuation(message);
      }
      throw failure;
    }
    return result.woken;
  }

  /** Posts into the channel of a settled mission, then follows the run the post starts. */
  async continueAfterChannelMessage(send: () => Promise<unknown>): Promise<void> {
    const previousRun = this.state.runId;
    const generation = this.newContinuation();
    try {
      await send();
      const record = await this.waitForNewRun(previousRun, generation);
      if (generation !== this.generation) return;
      this.switchToRun(record.run_id, record.synapse_status ?? null, generation);
    } catch (failure) {
      if (failure instanceof Superseded) return;
      if (generation === this.generation) {
        this.failContinuation(messageOf(failure) || TEXTS.continueFailed);
      }
    }
  }

  retryContinuationConnection(): void {
    const run = this.pendingRun;
    if (!run) return;
    const generation = ++this.generation;
    this.switchToRun(run, this.state.status, generation);
  }

  dismissInteraction(interactionId: string): void {
    this.dismissed.add(interactionId);
    this.refreshPending();
  }

  /** A typed message wakes a settled mission, otherwise goes to the running one. */
  async sendMessage(text: string): Promise<void> {
    if (isResumableStatus(this.state.status)) await this.wake(text);
    else await this.sendInput(text);
  }
}

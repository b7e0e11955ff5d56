import {
  memo,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
} from "react";
import {
  AlertTriangle,
  Ban,
  Bot,
  Flag,
  Loader2,
  Mail,
  Moon,
  PenLine,
  Send,
  Ticket,
} from "lucide-react";
import { useApi } from "../../api/context";
import { BlockList } from "../../channel/blocks/BlockList";
import { Composer } from "../../channel/composer/Composer";
import { MessageContent } from "../../channel/MessageContent";
import { transcriptText } from "../../channel/markup/plainText";
import { randomClientId } from "../../channel/page/writePath";
import { ActorAvatar } from "../../common/ActorAvatar";
import { MissionController } from "../controller/MissionController";
import {
  failureReason,
  isActiveStatus,
  isDormantStatus,
  isResumableStatus,
  isSuperseded,
  statusLabel,
} from "../controller/missionEvents";
import {
  CompactPlan,
  DeliverablesCard,
  FlightPanel,
  readPanelCollapsed,
  storePanelCollapsed,
  type ActivityControl,
} from "./FlightPanel";
import { technicalEvents, toolCounts } from "./flightData";
import { InteractionCard } from "./InteractionCard";
import { MissionStreamContext } from "./missionStream";
import type { MissionViewProps } from "./missionViewProps";
import {
  chooseNarrative,
  fallbackEvents,
  isActorId,
  isHumanEvent,
  type NarrativeEntry,
} from "./narrative";
import { dayLabel, sameDay, timeLabel } from "./narrativeTime";

function useMinWidth(rem: number): boolean {
  const query = `(min-width: ${rem}rem)`;
  const [matches, setMatches] = useState(() => window.matchMedia?.(query).matches ?? true);
  useEffect(() => {
    const list = window.matchMedia?.(query);
    if (!list) return;
    const onChange = () => setMatches(list.matches);
    onChange();
    list.addEventListener("change", onChange);
    return () => list.removeEventListener("change", onChange);
  }, [query]);
  return matches;
}

const PILL_TONES: Record<string, string> = {
  done: "bg-emerald-100 text-emerald-800",
  failed: "bg-red-100 text-red-800",
  cancelled: "bg-slate-200 text-slate-700",
  needs_input: "bg-amber-100 text-amber-800",
};

const WAKING_TEXTS = {
  requesting: "Réveil de l’agent…",
  reconnecting: "Connexion au nouveau run…",
  reconnect_failed: "Reconnexion interrompue",
} as const;

/** The view of a mission channel (its conversation, steps and interactions). */
export function MissionView(props: MissionViewProps) {
  const api = useApi();
  const openStream = useContext(MissionStreamContext);
  const controller = useMemo(
    () => new MissionController({ api: api.missions, openStream }),
    [api, openStream],
  );
  useEffect(() => () => controller.close(), [controller]);
  useEffect(() => controller.open(props.missionId), [controller, props.missionId]);
  const state = useSyncExternalStore(controller.subscribe, controller.getState);
  const wide = useMinWidth(64);
  const counters = useMinWidth(48);
  const [collapsed, setCollapsed] = useState(readPanelCollapsed);
  const [activity, setActivity] = useState<ActivityControl>({ open: false, errorsOnly: false });

  const { status, events, continuationPhase } = state;
  const active = isActiveStatus(status);
  const dormant = isDormantStatus(status);
  const waking = continuationPhase !== "idle";
  const technical = useMemo(() => technicalEvents(events), [events]);
  const { calls, errors } = useMemo(() => toolCounts(technical), [technical]);
  const fallback = useMemo(
    () => fallbackEvents(props.channelMessages ?? []),
    [props.channelMessages],
  );
  const narrative = useMemo(() => chooseNarrative(events, fallback), [events, fallback]);
  const failure = useMemo(
    () => (status === "failed" ? failureReason(events) : null),
    [events, status],
  );
  const highlighted = useMemo(() => {
    if (status !== "done") return -1;
    for (let i = narrative.length - 1; i >= 0; i--) if (narrative[i].kind === "result") return i;
    return -1;
  }, [narrative, status]);
  const systemPrompts = useMemo(
    () =>
      (props.channelMessages ?? []).filter((m) => {
        if (m.deletedAt || m.messageType !== "system") return false;
        if (!(m.blocks ?? []).some((b) => b.type === "mention_invite")) return false;
        const visibleTo = m.metadata?.visible_to ?? m.metadata?.visibleTo;
        return visibleTo == null || visibleTo === props.currentUser?.id;
      }),
    [props.channelMessages, props.currentUser?.id],
  );

  const showErrors = () => {
    setCollapsed(false);
    setActivity({ open: true, errorsOnly: true });
  };
  const onCollapsedChange = (next: boolean, store: boolean) => {
    setCollapsed(next);
    if (store) storePanelCollapsed(next);
  };

  const scroller = useRef<HTMLDivElement>(null);
  // To the end of the narrative when it grows, and when the narrow layout puts the plan and
  // deliverables above it.
  useEffect(() => {
    const el = scroller.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [narrative.length, state.pendingInteractions.length, failure, wide]);

  // Stable between events, so the composer is not drawn again for every event that arrives.
  const { channelId } = props;
  const resumable = isResumableStatus(status);
  const { runId } = state;
  const sendToChannel = useCallback(
    (text: string, attachmentIds?: string[]) => {
      if (waking || text.trim() === "" || !channelId) return;
      const post = () =>
        api.channels.sendMessage(channelId, {
          content: text,
          ...(attachmentIds && attachmentIds.length > 0 ? { attachmentIds } : {}),
          clientId: randomClientId(),
        });
      if (resumable && runId) void controller.continueAfterChannelMessage(post);
      else post().catch(() => undefined);
    },
    [waking, channelId, api, resumable, runId, controller],
  );

  const agentName = props.agentName?.trim() || "";
  const { agentId, agentAvatarUrl, agentActorType, agentAvatarColor, currentUser } = props;
  const look = useMemo<NarrativeLook>(
    () => ({
      agentName,
      agentId,
      agentAvatarUrl,
      agentActorType,
      agentAvatarColor,
      me: currentUser,
    }),
    [agentName, agentId, agentAvatarUrl, agentActorType, agentAvatarColor, currentUser],
  );
  return (
    <div
      className="relative flex min-h-0 flex-1"
      data-testid="mission-view"
      data-status={status ?? ""}
    >
      <div className="flex min-w-0 flex-1 flex-col">
        <header className="flex shrink-0 flex-wrap items-center gap-x-2 gap-y-1 border-b border-slate-200 px-4 py-2">
          <span
            className={`flex h-8 w-8 shrink-0 items-center justify-center rounded-lg ${
              dormant && !waking ? "bg-slate-200 text-slate-500" : "bg-indigo-100 text-indigo-700"
            }`}
          >
            {dormant && !waking ? <Moon className="h-4 w-4" /> : <Bot className="h-4 w-4" />}
          </span>
          <h2 className="min-w-[5rem] truncate font-semibold text-slate-900">
            {agentName ? `Mission · ${agentName}` : "Mission"}
          </h2>
          <span
            data-testid="mission-status"
            className={`flex shrink-0 items-center gap-1 rounded-full px-2 py-0.5 text-xs font-medium ${
              (status && PILL_TONES[status]) || "bg-indigo-100 text-indigo-800"
            }`}
          >
            {active && status !== "needs_input" ? (
              <Loader2 aria-hidden className="h-3 w-3 animate-spin" />
            ) : (
              <span className="h-1.5 w-1.5 rounded-full bg-current" />
            )}
            {statusLabel(status)}
          </span>
          {waking ? (
            <span className="flex shrink-0 items-center gap-1 rounded-full bg-amber-100 px-2 py-0.5 text-xs text-amber-800">
              <Loader2 aria-hidden className="h-3 w-3 animate-spin" />
              {WAKING_TEXTS[continuationPhase as keyof typeof WAKING_TEXTS]}
            </span>
          ) : dormant ? (
            <span className="flex shrink-0 items-center gap-1 rounded-full bg-slate-100 px-2 py-0.5 text-xs text-slate-600">
              <Moon aria-hidden className="h-3 w-3" />
              Hors ligne
            </span>
          ) : state.connection === "connected" && active ? (
            <span
              className="shrink-0 text-xs font-medium text-emerald-600"
              data-testid="mission-live"
            >
              ● live
            </span>
          ) : null}
          <span className="flex-1" />
          {counters ? (
            <span className="flex shrink-0 items-center gap-2 text-xs text-slate-500">
              <span title="Appels d'outils">{calls}</span>
              {errors > 0 ? (
                <button
                  type="button"
                  title="Voir le détail des erreurs dans l'Activité"
                  onClick={showErrors}
                  className="rounded bg-red-50 px-1.5 text-red-700"
                >
                  {errors} en erreur
                </button>
              ) : null}
              <span title="Événements du run" data-testid="mission-event-count">
                {events.length}
              </span>
            </span>
          ) : null}
          {active ? (
            <button
              type="button"
              onClick={() => void controller.cancel().catch(() => undefined)}
              className="flex shrink-0 items-center gap-1 rounded-md border border-slate-300 px-2 py-1 text-xs text-slate-700 hover:bg-slate-100"
            >
              <Ban aria-hidden className="h-3.5 w-3.5" />
              Annuler
            </button>
          ) : dormant && !waking ? (
            <button
              type="button"
              onClick={() => void controller.wake().catch(() => undefined)}
              className="flex shrink-0 items-center gap-1 rounded-md border border-slate-300 px-2 py-1 text-xs text-slate-700 hover:bg-slate-100"
            >
              <Moon aria-hidden className="h-3.5 w-3.5" />
              Réveiller
            </button>
          ) : null}
        </header>
        {state.wakeError ? (
          <p role="alert" className="shrink-0 bg-red-50 px-4 py-2 text-sm text-red-700">
            La reprise a échoué : {state.wakeError}
          </p>
        ) : null}
        {state.continuationError && state.continuationError !== state.wakeError ? (
          <p role="alert" className="shrink-0 bg-red-50 px-4 py-2 text-sm text-red-700">
            La reprise a échoué : {state.continuationError}
          </p>
        ) : null}
        <div
          ref={scroller}
          className="min-h-0 flex-1 space-y-3 overflow-y-auto px-4 py-3"
          data-testid="mission-narrative"
        >
          {!wide ? (
            <div className="space-y-2">
              <CompactPlan todos={state.todos} />
              <DeliverablesCard
                missionId={props.missionId}
                status={status}
                active={active}
                siteUrl={props.siteUrl}
              />
            </div>
          ) : null}
          {state.loading ? (
            <p className="flex items-center gap-2 text-sm text-slate-500">
              <Loader2 aria-hidden className="h-4 w-4 animate-spin" />
              Chargement de la mission…
            </p>
          ) : null}
          {state.error || state.interactionError ? (
            <p className="rounded-md bg-red-50 p-2 text-sm text-red-700">
              {state.error ?? state.interactionError}
            </p>
          ) : null}
          <Narrative entries={narrative} highlighted={highlighted} look={look} />
          {state.pendingInteractions.map((interaction) => (
            <InteractionCard
              key={interaction.id}
              interaction={interaction}
              superseded={isSuperseded(events, interaction.id)}
              onAnswer={(answer) => controller.respondInteraction(interaction.id, answer)}
              onDismiss={() => controller.dismissInteraction(interaction.id)}
            />
          ))}
          {status === "failed" && !waking ? (
            <div
              role="alert"
              data-testid="mission-failure"
              className="flex gap-2 rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800"
            >
              <AlertTriangle aria-hidden className="mt-0.5 h-4 w-4 shrink-0" />
              <div className="min-w-0 space-y-0.5">
                <p className="font-semibold">La mission a échoué</p>
                {failure ? <p className="break-words">{failure}</p> : null}
                <p className="text-xs text-red-700">
                  Réveillez l'agent ou écrivez-lui pour relancer la mission.
                </p>
              </div>
            </div>
          ) : null}
          {!state.loading && narrative.length === 0 && !state.error ? (
            <p className="text-sm text-slate-500">
              L'agent n'a encore rien raconté — son activité technique est visible dans le panneau
              Activité.
            </p>
          ) : null}
          {systemPrompts.length > 0 && props.onBlockInteraction
            ? systemPrompts.map((m) => (
                <BlockList
                  key={m.id}
                  blocks={m.blocks}
                  messageId={m.id}
                  currentUserId={props.currentUser?.id}
                  onInteraction={props.onBlockInteraction}
                />
              ))
            : null}
        </div>
        <div className="shrink-0 px-4 pb-3">
          {props.channelId ? (
            <Composer channelId={props.channelId} onSend={sendToChannel} disabled={waking} />
          ) : (
            <MessageBox
              status={status}
              waking={waking}
              onSend={(text) => controller.sendMessage(text)}
            />
          )}
        </div>
      </div>
      {wide ? (
        <FlightPanel
          missionId={props.missionId}
          events={events}
          technical={technical}
          todos={state.todos}
          status={status}
          active={active}
          siteUrl={props.siteUrl}
          calls={calls}
          errors={errors}
          collapsed={collapsed}
          onCollapsedChange={onCollapsedChange}
          activity={activity}
          onActivity={setActivity}
        />
      ) : null}
      {waking ? (
        <div
          aria-live="polite"
          data-testid="mission-overlay"
          className="absolute inset-0 z-10 flex flex-col items-center justify-center gap-3 bg-white/70 backdrop-blur-[1px]"
        >
          {continuationPhase === "reconnect_failed" ? (
            <>
              <AlertTriangle aria-hidden className="h-6 w-6 text-amber-600" />
              <p role="alert" className="text-sm text-slate-800">
                {state.continuationError ?? "La connexion au nouveau run a échoué."}
              </p>
              <button
                type="button"
                onClick={() => controller.retryContinuationConnection()}
                className="rounded-md bg-indigo-600 px-3 py-1.5 text-sm text-white"
              >
                Réessayer la connexion
              </button>
            </>
          ) : (
            <>
              <Loader2 aria-hidden className="h-6 w-6 animate-spin text-indigo-600" />
              <p className="text-sm text-slate-700">
                {continuationPhase === "requesting"
                  ? "Réveil de l’agent en cours…"
                  : "Connexion au nouveau run…"}
              </p>
            </>
          )}
        </div>
      ) : null}
    </div>
  );
}

function displayName(entry: NarrativeEntry, agentName: string): string {
  const e = entry.event;
  if (isHumanEvent(e)) return typeof e.by === "string" && e.by && !isActorId(e.by) ? e.by : "Vous";
  return agentName || "Agent";
}

/** Who is drawn beside the entries: the agent and the person using the app. */
interface NarrativeLook {
  agentName: string;
  agentId?: string | null;
  agentAvatarUrl?: string | null;
  agentActorType?: string | null;
  agentAvatarColor?: string | null;
  me?: MissionViewProps["currentUser"];
}

function Narrative({
  entries,
  highlighted,
  look,
}: {
  entries: readonly NarrativeEntry[];
  highlighted: number;
  look: NarrativeLook;
}) {
  // Grouping and day separators depend on the previous entry: worked out here, cheaply, so
  // each row gets plain values and an unchanged row is not drawn again when an event arrives.
  return (
    <>
      {entries.map((entry, index) => {
        const e = entry.event;
        const previous = index > 0 ? entries[index - 1] : undefined;
        const grouped =
          !!previous &&
          previous.event.type !== "interaction_resolved" &&
          isHumanEvent(previous.event) === isHumanEvent(e) &&
          displayName(previous, look.agentName) === displayName(entry, look.agentName) &&
          sameDay(previous.event.at, e.at);
        const separator =
          e.at && (!previous?.event.at || !sameDay(previous.event.at, e.at))
            ? dayLabel(e.at)
            : null;
        return (
          <NarrativeRow
            key={`${entry.sourceIndex}:${entry.part}`}
            entry={entry}
            grouped={grouped}
            separator={separator}
            highlighted={index === highlighted}
            look={look}
          />
        );
      })}
    </>
  );
}

const NarrativeRow = memo(function NarrativeRow({
  entry,
  grouped,
  separator,
  highlighted,
  look,
}: {
  entry: NarrativeEntry;
  grouped: boolean;
  separator: string | null;
  highlighted: boolean;
  look: NarrativeLook;
}) {
  const e = entry.event;
  const name = displayName(entry, look.agentName);
  const human = isHumanEvent(e);
  const me = look.me;
  const own = !!me && human && (!e.by || e.by === me.id || name === me.displayName);
  const avatar = own
    ? { id: me.id, url: me.avatarUrl, type: me.actorType, color: me.avatarColor }
    : human
      ? {
          id: typeof e.by === "string" ? e.by : undefined,
          url: null,
          type: "user",
          color: null,
        }
      : {
          id: look.agentId,
          url: look.agentAvatarUrl,
          type: look.agentActorType,
          color: look.agentAvatarColor,
        };
  const sep = separator ? (
    <div className="flex items-center gap-2 text-xs text-slate-400">
      <span className="h-px flex-1 bg-slate-200" />
      {separator}
      <span className="h-px flex-1 bg-slate-200" />
    </div>
  ) : null;
  if (entry.kind === "interaction_resolved") {
    return (
      <div>
        {sep}
        <p className="text-xs text-slate-400">Réponse envoyée à l'agent.</p>
      </div>
    );
  }
  if (entry.body.trim() === "") return null;
  return (
    <div data-testid="narrative-entry" data-kind={entry.kind}>
      {sep}
      <div className={`flex gap-3 ${grouped ? "-mt-2" : ""}`}>
        <div className="w-8 shrink-0">
          {grouped ? null : (
            <ActorAvatar
              name={own ? me.displayName : name}
              actorId={avatar.id}
              avatarUrl={avatar.url}
              actorType={avatar.type}
              avatarColor={avatar.color}
              defaultToAgent={!human}
              className="h-8 w-8 rounded-lg text-xs"
            />
          )}
        </div>
        <div className="min-w-0 flex-1">
          {grouped ? null : (
            <p className="text-sm">
              <span className="font-semibold text-slate-900">{name}</span>
              {e.at ? <span className="ml-2 text-xs text-slate-400">{timeLabel(e.at)}</span> : null}
            </p>
          )}
          <EntryBody entry={entry} highlighted={highlighted} human={human} />
        </div>
      </div>
    </div>
  );
});

function Copies({ copies }: { copies: readonly string[] }) {
  return copies.length > 0 ? (
    <p className="text-xs text-slate-600">Copie : {copies.join(", ")}</p>
  ) : null;
}

function EntryBody({
  entry,
  highlighted,
  human,
}: {
  entry: NarrativeEntry;
  highlighted: boolean;
  human: boolean;
}) {
  if (highlighted) {
    return (
      <div
        className="rounded-lg border-2 border-emerald-400 bg-emerald-50/50 p-3"
        data-testid="mission-result"
      >
        <p className="mb-1 flex items-center gap-1.5 text-sm font-semibold text-emerald-800">
          <Flag aria-hidden className="h-4 w-4" />
          Résultat de la mission
        </p>
        <MessageContent content={entry.body} />
      </div>
    );
  }
  if (entry.kind === "prepared_reply") {
    return (
      <div className="space-y-1 rounded-lg border border-amber-300 bg-amber-50 p-3">
        <p className="flex items-center gap-1.5 text-sm font-semibold text-amber-800">
          <PenLine aria-hidden className="h-4 w-4" />
          Réponse préparée
        </p>
        <Copies copies={entry.copies} />
        <MessageContent content={entry.body} />
      </div>
    );
  }
  if (entry.kind === "email_delivery" || entry.kind === "pulse_delivery") {
    const email = entry.kind === "email_delivery";
    return (
      <div className="space-y-1 rounded-lg border border-emerald-300 bg-emerald-50 p-3">
        <p className="flex items-center gap-1.5 text-sm font-semibold text-emerald-800">
          {email ? (
            <Mail aria-hidden className="h-4 w-4" />
          ) : (
            <Ticket aria-hidden className="h-4 w-4" />
          )}
          {email
            ? `Réponse envoyée par email${entry.recipient ? ` à ${entry.recipient}` : ""}`
            : `Réponse postée sur le ticket${entry.ticket ? ` ${entry.ticket}` : ""}`}
        </p>
        <Copies copies={entry.copies} />
        <MessageContent content={entry.body} />
      </div>
    );
  }
  if (human)
    return (
      <p className="text-sm whitespace-pre-line text-slate-800">{transcriptText(entry.body)}</p>
    );
  return <MessageContent content={entry.body} />;
}

/** Without a channel: a plain box that writes to the running agent or wakes a settled one. */
function MessageBox({
  status,
  waking,
  onSend,
}: {
  status: string | null;
  waking: boolean;
  onSend: (text: string) => Promise<void>;
}) {
  const [text, setText] = useState("");
  const [sending, setSending] = useState(false);
  const dormant = isDormantStatus(status);
  const enabled = (isActiveStatus(status) || dormant) && !waking;
  const placeholder = waking
    ? "Réveil de l'agent…"
    : dormant
      ? "Mission hors ligne — votre message la réveillera."
      : "Envoyer un message à l'agent pendant qu'il travaille…";
  const send = async () => {
    const trimmed = text.trim();
    if (!enabled || sending || trimmed === "") return;
    setSending(true);
    try {
      await onSend(trimmed);
      setText("");
    } catch {
      // The text stays for another try.
    } finally {
      setSending(false);
    }
  };
  return (
    <div className="flex items-end gap-2 rounded-lg border border-slate-300 p-2">
      <textarea
        rows={2}
        value={text}
        disabled={!enabled}
        placeholder={placeholder}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && !e.shiftKey) {
            e.preventDefault();
            void send();
          }
        }}
        className="min-w-0 flex-1 resize-none text-sm outline-none"
      />
      <button
        type="button"
        aria-label="Envoyer"
        disabled={!enabled || sending || text.trim() === ""}
        onClick={() => void send()}
        className="rounded-md bg-indigo-600 p-2 text-white disabled:opacity-50"
      >
        {sending ? <Loader2 className="h-4 w-4 animate-spin" /> : <Send className="h-4 w-4" />}
      </button>
    </div>
  );
}

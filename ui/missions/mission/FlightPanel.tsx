import { memo, useEffect, useRef, useState } from "react";
import {
  AlertCircle,
  Brain,
  Check,
  CheckCircle2,
  ChevronDown,
  ChevronRight,
  Circle,
  FileImage,
  FileSpreadsheet,
  FileText,
  FolderOpen,
  Globe,
  Loader2,
  PanelRightClose,
  PanelRightOpen,
  Sparkles,
  Wrench,
} from "lucide-react";
import { useOptionalApi } from "../../api/context";
import { resolveServerUrl } from "../../api/records";
import type { DeliverableFile } from "../../api/types";
import { statusLabel, type MissionEvent, type TodoItem } from "../controller/missionEvents";
import { eventText } from "./narrative";
import {
  countText,
  durationText,
  fileSizeText,
  lastMetrics,
  nowLabel,
  subagents,
  type SubagentSummary,
} from "./flightData";

export const PANEL_FLAG_KEY = "norvex.mission.flightPanelCollapsed";

export function readPanelCollapsed(): boolean {
  try {
    return localStorage.getItem(PANEL_FLAG_KEY) === "1";
  } catch {
    return false;
  }
}

export function storePanelCollapsed(collapsed: boolean) {
  try {
    localStorage.setItem(PANEL_FLAG_KEY, collapsed ? "1" : "0");
  } catch {
    // A full or refused storage only loses the preference.
  }
}

const card = "rounded-lg border border-slate-200 bg-white p-3 text-sm";

export function PlanCard({ todos }: { todos: readonly TodoItem[] }) {
  if (todos.length === 0) return null;
  const completed = todos.filter((t) => t.status === "completed").length;
  const percent = Math.round((completed * 100) / todos.length);
  return (
    <section className={card} data-testid="mission-plan">
      <div className="mb-2 flex items-center justify-between font-semibold text-slate-800">
        <span>Plan</span>
        <span className="text-xs font-normal text-slate-500">
          {completed}/{todos.length}
        </span>
      </div>
      <div className="mb-2 h-1.5 overflow-hidden rounded-full bg-slate-100">
        <div className="h-full bg-indigo-500" style={{ width: `${percent}%` }} />
      </div>
      <ul className="space-y-1">
        {todos.map((t, i) => (
          <li key={i} className="flex items-start gap-2">
            {t.status === "completed" ? (
              <Check aria-hidden className="mt-0.5 h-3.5 w-3.5 shrink-0 text-emerald-600" />
            ) : t.status === "in_progress" ? (
              <Loader2
                aria-hidden
                className="mt-0.5 h-3.5 w-3.5 shrink-0 animate-spin text-indigo-600"
              />
            ) : (
              <Circle aria-hidden className="mt-0.5 h-3.5 w-3.5 shrink-0 text-slate-300" />
            )}
            <span
              className={
                t.status === "completed"
                  ? "text-slate-400 line-through"
                  : t.status === "in_progress"
                    ? "font-semibold text-slate-900"
                    : "text-slate-700"
              }
            >
              {t.status === "in_progress" ? t.activeForm || t.content : t.content}
            </span>
          </li>
        ))}
      </ul>
    </section>
  );
}

function fileIcon(file: DeliverableFile) {
  const type = (file.content_type ?? "").toLowerCase();
  const dot = file.name.lastIndexOf(".");
  const ext = dot >= 0 ? file.name.slice(dot + 1).toLowerCase() : "";
  if (type.startsWith("image/")) return FileImage;
  if (type === "application/pdf" || ext === "pdf") return FileText;
  if (["csv", "xlsx", "xls"].includes(ext) || type.includes("spreadsheet")) return FileSpreadsheet;
  return FileText;
}

export function DeliverablesCard({
  missionId,
  status,
  active,
  siteUrl,
}: {
  missionId: string;
  status: string | null;
  active: boolean;
  siteUrl?: string | null;
}) {
  const api = useOptionalApi();
  const [files, setFiles] = useState<readonly DeliverableFile[]>([]);
  const [answeredSite, setAnsweredSite] = useState<string | null>(null);
  useEffect(() => {
    if (!api) return;
    let current = true;
    const load = () =>
      api.missions.deliverables(missionId).then(
        (answer) => {
          if (!current) return;
          setFiles(answer.files ?? []);
          if (answer.site_url) setAnsweredSite(answer.site_url);
        },
        () => undefined,
      );
    void load();
    const timer = active ? setInterval(() => void load(), 5000) : null;
    return () => {
      current = false;
      if (timer) clearInterval(timer);
    };
  }, [api, missionId, status, active]);
  const site = answeredSite ?? siteUrl ?? null;
  if (files.length === 0 && !site) return null;
  const base = api?.baseUrl ?? "";
  return (
    <section className={card} data-testid="mission-deliverables">
      <div className="mb-2 flex items-center gap-1.5 font-semibold text-slate-800">
        <FolderOpen aria-hidden className="h-4 w-4" />
        Livrables{files.length > 0 ? ` (${files.length})` : ""}
      </div>
      {site ? (
        <a
          href={site}
          target="_blank"
          rel="noreferrer"
          className="mb-1 flex items-center gap-1.5 text-indigo-600 hover:underline"
        >
          <Globe aria-hidden className="h-3.5 w-3.5" />
          Consulter le site en ligne
        </a>
      ) : null}
      <ul className="space-y-1.5">
        {files.map((file) => {
          const Icon = fileIcon(file);
          return (
            <li key={file.id}>
              <a
                href={resolveServerUrl(`/documents/files/${file.id}`, base)}
                target="_blank"
                rel="noreferrer"
                className="flex items-start gap-1.5 text-slate-700 hover:text-indigo-700"
              >
                <Icon aria-hidden className="mt-0.5 h-3.5 w-3.5 shrink-0" />
                <span className="min-w-0">
                  <span className="block truncate">{file.path || file.name}</span>
                  {typeof file.byte_size === "number" ? (
                    <span className="block text-xs text-slate-500">
                      {fileSizeText(file.byte_size)}
                    </span>
                  ) : null}
                </span>
              </a>
            </li>
          );
        })}
      </ul>
    </section>
  );
}

const plural = (n: number, word: string) => `${n} ${word}${n > 1 ? "s" : ""}`;

function SubagentRow({ agent }: { agent: SubagentSummary }) {
  const dot =
    agent.status === "done"
      ? "bg-emerald-500"
      : agent.status === "error"
        ? "bg-red-500"
        : "animate-pulse bg-indigo-500";
  return (
    <li className="flex items-start gap-2">
      <span className={`mt-1.5 h-2 w-2 shrink-0 rounded-full ${dot}`} />
      <span className="min-w-0">
        <span className="block truncate text-slate-800">{agent.description}</span>
        <span className="block text-xs text-slate-500">
          {[agent.type, plural(agent.activity, "action")].filter(Boolean).join(" · ")}
        </span>
      </span>
    </li>
  );
}

function TelemetryCard({
  events,
  calls,
  errors,
  onShowErrors,
}: {
  events: readonly MissionEvent[];
  calls: number;
  errors: number;
  onShowErrors: () => void;
}) {
  const metrics = lastMetrics(events);
  const agents = subagents(events);
  if (!metrics && agents.length === 0 && errors === 0) return null;
  const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : undefined);
  return (
    <section className={card} data-testid="mission-telemetry">
      <div className="mb-2 flex items-center justify-between font-semibold text-slate-800">
        <span>Télémétrie</span>
        {metrics ? (
          <span className="text-xs font-normal text-slate-500">dernière exécution</span>
        ) : null}
      </div>
      {metrics ? (
        <>
          <dl className="grid grid-cols-2 gap-2 text-xs">
            {[
              ["Durée", durationText(metrics.duration_ms)],
              ["Temps actif", durationText(metrics.active_ms)],
              [
                "Tours",
                num(metrics.num_turns) !== undefined
                  ? new Intl.NumberFormat("fr-FR").format(num(metrics.num_turns)!)
                  : "—",
              ],
              [
                "Tokens E / S",
                `${countText(metrics.input_tokens)} / ${countText(metrics.output_tokens)}`,
              ],
            ].map(([label, value]) => (
              <div key={label}>
                <dt className="text-slate-500">{label}</dt>
                <dd className="font-medium text-slate-900">{value}</dd>
              </div>
            ))}
          </dl>
          {metrics.cache_read_tokens != null || metrics.cache_creation_tokens != null ? (
            <p className="mt-2 text-xs text-slate-500">
              Cache : {countText(metrics.cache_read_tokens)} lus
              {metrics.cache_creation_tokens != null
                ? ` · ${countText(metrics.cache_creation_tokens)} écrits`
                : ""}
            </p>
          ) : null}
        </>
      ) : null}
      {calls > 0 || errors > 0 ? (
        <p className="mt-2 flex gap-2 text-xs text-slate-600">
          <span>{plural(calls, "appel")} d&apos;outil</span>
          {errors > 0 ? (
            <button
              type="button"
              title="Voir le détail des erreurs dans l'Activité"
              onClick={onShowErrors}
              className="text-red-600 hover:underline"
            >
              {errors} en erreur
            </button>
          ) : null}
        </p>
      ) : null}
      {agents.length > 0 ? (
        <div className="mt-2">
          <p className="mb-1 text-xs font-semibold text-slate-700">Sous-agents ({agents.length})</p>
          <ul className="space-y-1 text-xs">
            {agents.map((a) => (
              <SubagentRow key={a.id} agent={a} />
            ))}
          </ul>
        </div>
      ) : null}
    </section>
  );
}

function prettyInput(input: unknown): string {
  if (typeof input !== "string") return "";
  try {
    return JSON.stringify(JSON.parse(input), null, 2);
  } catch {
    return input;
  }
}

// Rows keep their event object for good: an arriving event draws its own row only.
const ActivityRow = memo(function ActivityRow({ event }: { event: MissionEvent }) {
  const [open, setOpen] = useState(false);
  if (event.type === "status") {
    return (
      <li className="my-1 flex items-center gap-2 text-[0.7rem] text-slate-400">
        <span className="h-px flex-1 bg-slate-200" />
        {statusLabel(typeof event.status === "string" ? event.status : null)}
        <span className="h-px flex-1 bg-slate-200" />
      </li>
    );
  }
  let Icon: typeof Circle;
  let title: string;
  let body: string;
  let muted = false;
  if (event.type === "thinking") {
    Icon = Brain;
    title = "Réflexion";
    body = eventText(event);
    muted = true;
  } else if (event.type === "tool") {
    Icon = Wrench;
    title =
      (typeof event.title === "string" && event.title) ||
      (typeof event.name === "string" && event.name) ||
      "Outil";
    body = prettyInput(event.input);
  } else if (event.type === "tool_result") {
    Icon = event.is_error === true ? AlertCircle : CheckCircle2;
    title = event.is_error === true ? "Résultat (erreur)" : "Résultat d'outil";
    body = typeof event.summary === "string" ? event.summary : "";
    muted = true;
  } else if (event.type === "subagent") {
    Icon = Sparkles;
    title = `Sous-agent · ${typeof event.subagent_type === "string" ? event.subagent_type : ""} ${
      typeof event.description === "string" ? event.description : ""
    }`.trim();
    body = typeof event.prompt === "string" ? event.prompt : "";
  } else {
    const line = eventText(event) || (typeof event.summary === "string" ? event.summary : "");
    return (
      <li
        className={`flex items-center gap-2 py-0.5 text-xs ${
          event.level === "error" ? "text-red-600" : "text-slate-500"
        }`}
      >
        <span className="h-1 w-1 shrink-0 rounded-full bg-current" />
        <span className="truncate">{line}</span>
      </li>
    );
  }
  const hasBody = body.trim() !== "";
  const errorTone = event.type === "tool_result" && event.is_error === true;
  return (
    <li className="py-0.5 text-xs" data-activity-type={event.type}>
      <button
        type="button"
        disabled={!hasBody}
        onClick={() => setOpen((v) => !v)}
        className={`flex w-full items-center gap-1.5 text-left ${muted ? "text-slate-500" : "text-slate-800"} ${
          errorTone ? "text-red-600" : ""
        }`}
      >
        {hasBody ? (
          open ? (
            <ChevronDown aria-hidden className="h-3 w-3 shrink-0" />
          ) : (
            <ChevronRight aria-hidden className="h-3 w-3 shrink-0" />
          )
        ) : (
          <span className="w-3" />
        )}
        <Icon aria-hidden className="h-3.5 w-3.5 shrink-0" />
        <span className="truncate">{title}</span>
      </button>
      {open && hasBody ? (
        <pre className="mt-1 max-h-56 overflow-auto rounded bg-slate-50 p-2 font-mono text-[0.7rem] whitespace-pre-wrap text-slate-700">
          {body}
        </pre>
      ) : null}
    </li>
  );
});

export interface ActivityControl {
  open: boolean;
  errorsOnly: boolean;
}

function ActivityCard({
  technical,
  events,
  calls,
  errors,
  active,
  control,
  onControl,
}: {
  technical: readonly MissionEvent[];
  events: readonly MissionEvent[];
  calls: number;
  errors: number;
  active: boolean;
  control: ActivityControl;
  onControl: (c: ActivityControl) => void;
}) {
  const box = useRef<HTMLUListElement>(null);
  const rows = control.errorsOnly
    ? technical.filter((e) => e.type === "tool_result" && e.is_error === true)
    : technical;
  const now = nowLabel(events, active);
  useEffect(() => {
    const el = box.current;
    if (el && el.scrollHeight - el.scrollTop - el.clientHeight < 120)
      el.scrollTop = el.scrollHeight;
  }, [rows.length]);
  return (
    <section className={card} data-testid="mission-activity">
      <button
        type="button"
        aria-expanded={control.open}
        onClick={() => onControl({ ...control, open: !control.open })}
        className="flex w-full items-center gap-1.5 font-semibold text-slate-800"
      >
        Activité
        <span className="text-xs font-normal text-slate-500">· {plural(calls, "outil")}</span>
        {errors > 0 ? (
          <span className="text-xs font-normal text-red-600">{errors} en erreur</span>
        ) : null}
      </button>
      {!control.open && now ? (
        <p className="mt-1 flex items-center gap-1.5 text-xs text-slate-600">
          <Loader2 aria-hidden className="h-3 w-3 animate-spin" />
          {now}
        </p>
      ) : null}
      {control.open ? (
        <div className="mt-2">
          {errors > 0 ? (
            <label className="mb-1 flex items-center gap-1.5 text-xs text-slate-600">
              <input
                type="checkbox"
                checked={control.errorsOnly}
                onChange={(e) => onControl({ ...control, errorsOnly: e.target.checked })}
              />
              Erreurs seulement
            </label>
          ) : null}
          {rows.length === 0 ? (
            <p className="text-xs text-slate-500">Aucune activité technique pour le moment.</p>
          ) : (
            <ul ref={box} className="max-h-80 overflow-y-auto">
              {rows.map((e, i) => (
                <ActivityRow key={`${String(e.seq ?? "")}:${i}`} event={e} />
              ))}
            </ul>
          )}
        </div>
      ) : null}
    </section>
  );
}

export interface FlightPanelProps {
  missionId: string;
  events: readonly MissionEvent[];
  technical: readonly MissionEvent[];
  todos: readonly TodoItem[];
  status: string | null;
  active: boolean;
  siteUrl?: string | null;
  calls: number;
  errors: number;
  collapsed: boolean;
  onCollapsedChange: (collapsed: boolean, store: boolean) => void;
  activity: ActivityControl;
  onActivity: (c: ActivityControl) => void;
}

/** The side column of a wide mission view. */
export function FlightPanel(props: FlightPanelProps) {
  const { collapsed, onCollapsedChange } = props;
  if (collapsed) {
    return (
      <div className="flex w-10 shrink-0 flex-col items-center border-l border-slate-200 py-2">
        <button
          type="button"
          title="Afficher le panneau (Plan, Livrables, Activité)"
          aria-label="Afficher le panneau"
          onClick={() => onCollapsedChange(false, true)}
          className="rounded p-1.5 text-slate-500 hover:bg-slate-100"
        >
          <PanelRightOpen className="h-4 w-4" />
        </button>
      </div>
    );
  }
  return (
    <aside
      className="flex w-80 shrink-0 flex-col gap-3 overflow-y-auto border-l border-slate-200 bg-slate-50 p-3 min-[80rem]:w-96"
      data-testid="flight-panel"
    >
      <div className="flex items-center justify-between text-xs font-semibold tracking-wide text-slate-500 uppercase">
        Panneau de vol
        <button
          type="button"
          title="Réduire le panneau"
          aria-label="Réduire le panneau"
          onClick={() => onCollapsedChange(true, true)}
          className="rounded p-1 text-slate-500 hover:bg-slate-200"
        >
          <PanelRightClose className="h-4 w-4" />
        </button>
      </div>
      <PlanCard todos={props.todos} />
      <DeliverablesCard
        missionId={props.missionId}
        status={props.status}
        active={props.active}
        siteUrl={props.siteUrl}
      />
      <TelemetryCard
        events={props.events}
        calls={props.calls}
        errors={props.errors}
        onShowErrors={() => props.onActivity({ open: true, errorsOnly: true })}
      />
      <ActivityCard
        technical={props.technical}
        events={props.events}
        calls={props.calls}
        errors={props.errors}
        active={props.active}
        control={props.activity}
        onControl={props.onActivity}
      />
    </aside>
  );
}

/** Narrow windows: the plan as one line that unfolds, and the deliverables. */
export function CompactPlan({ todos }: { todos: readonly TodoItem[] }) {
  const [expanded, setExpanded] = useState(false);
  if (todos.length === 0) return null;
  if (expanded) return <PlanCard todos={todos} />;
  const completed = todos.filter((t) => t.status === "completed").length;
  const current = todos.find((t) => t.status === "in_progress");
  return (
    <button
      type="button"
      onClick={() => setExpanded(true)}
      data-testid="mission-compact-plan"
      className="flex w-full items-center gap-2 rounded-lg border border-slate-200 bg-white px-3 py-2 text-left text-sm"
    >
      <span className="shrink-0 text-xs font-semibold text-indigo-700">
        {completed}/{todos.length}
      </span>
      <span className="truncate text-slate-700">
        {current ? current.activeForm || current.content : "Plan de la mission"}
      </span>
    </button>
  );
}

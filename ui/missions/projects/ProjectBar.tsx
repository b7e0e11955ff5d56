import { memo } from "react";
import { ChevronDown, ChevronRight, Clock, Zap } from "lucide-react";
import type { Project, Ticket } from "../../api/types";
import { translate } from "../../i18n";
import { projectActivityStore, useProjectActivityStore } from "../../state/projectActivityStore";
import type { ProjectActionHandler } from "./projectActions";
import { entryOf } from "../../state/immutable";
import { barTone, progressOf, progressPercent } from "./projectPresentation";
import { TicketList } from "./TicketList";

const NO_TICKETS: readonly Ticket[] = [];

const BAR_TONES = {
  green: { bar: "bg-emerald-50 text-emerald-800 hover:bg-emerald-100", fill: "bg-emerald-500" },
  amber: { bar: "bg-amber-50 text-amber-800 hover:bg-amber-100", fill: "bg-amber-500" },
  indigo: { bar: "bg-indigo-50 text-indigo-800 hover:bg-indigo-100", fill: "bg-indigo-500" },
} as const;

/** The one-row bar of the active project; a button that unfolds or folds its tickets. */
export function ProjectBarRow({
  project,
  expanded,
  onToggle,
}: {
  project: Project;
  expanded: boolean;
  onToggle?: () => void;
}) {
  const pending = project.status === "pending_approval";
  const completed = project.status === "completed";
  const tone = BAR_TONES[barTone(project.status)];
  const progress = progressOf(project);
  const percent = progressPercent(progress);
  const Icon = pending ? Clock : Zap;
  const Chevron = expanded ? ChevronDown : ChevronRight;
  return (
    <button
      type="button"
      data-testid="project-bar"
      data-status={project.status}
      aria-expanded={expanded}
      onClick={onToggle}
      className={`flex h-10 w-full shrink-0 items-center gap-2 border-t border-slate-200 px-4 text-sm ${tone.bar}`}
    >
      <Icon aria-hidden className={`h-4 w-4 shrink-0 ${completed ? "" : "animate-pulse"}`} />
      <span className="min-w-0 flex-1 truncate text-left font-medium">{project.label}</span>
      {pending ? (
        <span className="shrink-0 text-xs font-medium">
          {translate("activity.pendingApproval", { defaultValue: "En attente d'approbation" })}
        </span>
      ) : (
        <span className="flex shrink-0 items-center gap-2 text-xs">
          <span data-testid="project-progress">
            {progress.done}/{progress.total}
          </span>
          <span
            className="h-1.5 w-24 overflow-hidden rounded-full bg-white/70"
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={percent}
          >
            <span className={`block h-full ${tone.fill}`} style={{ width: `${percent}%` }} />
          </span>
          <span className="w-9 text-right">{percent}%</span>
        </span>
      )}
      <Chevron aria-hidden className="h-4 w-4 shrink-0" />
    </button>
  );
}

/**
 * Above the composer of a channel with an active project: the ticket list (while unfolded)
 * and the project bar. Draws nothing while the channel has no active project.
 */
export const ProjectBar = memo(function ProjectBar({
  channelId,
  onAction,
}: {
  channelId: string;
  onAction?: ProjectActionHandler;
}) {
  const project = useProjectActivityStore((s) => entryOf(s.projects, channelId));
  const tickets = useProjectActivityStore((s) =>
    project ? (entryOf(s.tickets, project.id) ?? NO_TICKETS) : NO_TICKETS,
  );
  const expanded = useProjectActivityStore((s) => entryOf(s.expandedChannels, channelId) === true);
  if (!project) return null;
  return (
    <div className="shrink-0">
      {expanded ? <TicketList project={project} tickets={tickets} onAction={onAction} /> : null}
      <ProjectBarRow
        project={project}
        expanded={expanded}
        onToggle={() => projectActivityStore.getState().toggleExpanded(channelId)}
      />
    </div>
  );
});

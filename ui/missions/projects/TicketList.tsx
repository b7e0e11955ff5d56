import { useState } from "react";
import {
  AlertTriangle,
  Bot,
  Check,
  CheckCircle2,
  ChevronDown,
  ChevronRight,
  Circle,
  Clock,
  Loader2,
  Pause,
  Square,
  User,
  XCircle,
} from "lucide-react";
import type { Project, Subtask, Ticket } from "../../api/types";
import { translate } from "../../i18n";
import type { ProjectAction, ProjectActionHandler } from "./projectActions";
import { SERVER_PROJECT_ACTIONS } from "./projectActions";
import { actionsForStatus, ticketStatusText } from "./projectPresentation";

export function TicketStatusIcon({ status }: { status: string }) {
  const common = "h-4 w-4 shrink-0";
  switch (status) {
    case "done":
      return <CheckCircle2 aria-hidden className={`${common} text-emerald-600`} />;
    case "in_progress":
      return <Loader2 aria-hidden className={`${common} animate-spin text-indigo-600`} />;
    case "awaiting_human":
      return <Clock aria-hidden className={`${common} text-amber-600`} />;
    case "failed":
      return <XCircle aria-hidden className={`${common} text-red-600`} />;
    case "blocked":
      return <AlertTriangle aria-hidden className={`${common} text-amber-600`} />;
    default:
      return <Circle aria-hidden className={`${common} text-slate-400`} />;
  }
}

function AssigneeIcon({ type }: { type: string | null | undefined }) {
  return type === "human" ? (
    <User aria-label="humain" className="h-3.5 w-3.5 shrink-0 text-amber-600" />
  ) : (
    <Bot aria-label="agent" className="h-3.5 w-3.5 shrink-0 text-indigo-600" />
  );
}

function SubtaskRow({ subtask }: { subtask: Subtask }) {
  return (
    <li className="flex items-center gap-2 py-1 pr-3 pl-12 text-xs text-slate-600">
      <TicketStatusIcon status={subtask.status} />
      <span className="min-w-0 flex-1 truncate">{subtask.title}</span>
      <span className="shrink-0 text-slate-500">{ticketStatusText(subtask.status)}</span>
    </li>
  );
}

function TicketRow({ ticket }: { ticket: Ticket }) {
  const [open, setOpen] = useState(false);
  const subtasks = ticket.subtasks ?? [];
  const hasSubtasks = subtasks.length > 0;
  const inProgress = ticket.status === "in_progress";
  const doneSubtasks = subtasks.filter((s) => s.status === "done").length;
  const Chevron = open ? ChevronDown : ChevronRight;
  const content = (
    <>
      <span className="flex w-4 shrink-0 justify-center">
        {hasSubtasks ? <Chevron aria-hidden className="h-3.5 w-3.5 text-slate-500" /> : null}
      </span>
      <TicketStatusIcon status={ticket.status} />
      <AssigneeIcon type={ticket.assigneeType} />
      <span
        className={`min-w-0 flex-1 truncate text-left ${inProgress ? "font-semibold text-indigo-700" : "text-slate-800"}`}
      >
        {ticket.title}
      </span>
      {hasSubtasks ? (
        <span className="shrink-0 rounded-full bg-slate-100 px-2 text-xs text-slate-600">
          {doneSubtasks}/{subtasks.length}
        </span>
      ) : (
        <span className="shrink-0 text-xs text-slate-500">{ticketStatusText(ticket.status)}</span>
      )}
    </>
  );
  const rowClass = `flex w-full items-center gap-2 px-3 py-1.5 text-sm ${inProgress ? "bg-indigo-50" : ""}`;
  return (
    <li data-testid="ticket-row" data-status={ticket.status}>
      {hasSubtasks ? (
        <button
          type="button"
          aria-expanded={open}
          onClick={() => setOpen((v) => !v)}
          className={`${rowClass} hover:bg-slate-50`}
        >
          {content}
        </button>
      ) : (
        <div className={rowClass}>{content}</div>
      )}
      {hasSubtasks && open ? (
        <ul>
          {subtasks.map((s) => (
            <SubtaskRow key={s.id} subtask={s} />
          ))}
        </ul>
      ) : null}
    </li>
  );
}

const ACTION_LOOK: Record<ProjectAction, { key: string; fallback: string; className: string }> = {
  approve: {
    key: "activity.approve",
    fallback: "Approuver",
    className: "bg-emerald-600 text-white hover:bg-emerald-700",
  },
  modify: {
    key: "activity.modify",
    fallback: "Modifier",
    className: "bg-amber-500 text-white hover:bg-amber-600",
  },
  reject: {
    key: "activity.reject",
    fallback: "Annuler",
    className: "bg-red-600 text-white hover:bg-red-700",
  },
  pause: {
    key: "activity.pause",
    fallback: "Pause",
    className: "bg-slate-200 text-slate-800 hover:bg-slate-300",
  },
  cancel: {
    key: "activity.cancel",
    fallback: "Annuler",
    className: "bg-red-600 text-white hover:bg-red-700",
  },
};

function ActionIcon({ action }: { action: ProjectAction }) {
  if (action === "approve") return <Check aria-hidden className="h-3.5 w-3.5" />;
  if (action === "pause") return <Pause aria-hidden className="h-3.5 w-3.5" />;
  if (action === "reject" || action === "cancel")
    return <Square aria-hidden className="h-3.5 w-3.5" />;
  return null;
}

/**
 * A project's tickets (scrolling, at most 40 % of the window high) and, under them, the
 * actions its status allows among those the page can carry out.
 */
export function TicketList({
  project,
  tickets,
  onAction,
  availableActions = SERVER_PROJECT_ACTIONS,
}: {
  project: Project;
  tickets: readonly Ticket[];
  onAction?: ProjectActionHandler;
  availableActions?: readonly ProjectAction[];
}) {
  const actions = onAction
    ? actionsForStatus(project.status).filter((a) => availableActions.includes(a))
    : [];
  return (
    <div className="border-t border-slate-200 bg-white" data-testid="ticket-list">
      <ul className="max-h-[40vh] overflow-y-auto py-1">
        {tickets.map((t) => (
          <TicketRow key={t.id} ticket={t} />
        ))}
      </ul>
      {actions.length > 0 ? (
        <div className="flex gap-2 border-t border-slate-100 px-3 py-2">
          {actions.map((action) => {
            const look = ACTION_LOOK[action];
            return (
              <button
                key={action}
                type="button"
                data-action={action}
                onClick={() => onAction?.(action, project.id)}
                className={`flex items-center gap-1.5 rounded-md px-3 py-1 text-sm font-medium ${look.className}`}
              >
                <ActionIcon action={action} />
                {translate(look.key, { defaultValue: look.fallback })}
              </button>
            );
          })}
        </div>
      ) : null}
    </div>
  );
}

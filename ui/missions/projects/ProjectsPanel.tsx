import { useEffect, useState } from "react";
import { CheckCircle2, FolderKanban, XCircle } from "lucide-react";
import type { Project, Ticket } from "../../api/types";
import { useOptionalApi } from "../../api/context";
import { formatShortDate } from "../../common/dateTime";
import { translate } from "../../i18n";
import { entryOf } from "../../state/immutable";
import { projectActivityStore, useProjectActivityStore } from "../../state/projectActivityStore";
import type { ProjectActionHandler } from "./projectActions";
import { progressOf, projectStatusText, projectTone, TONE_BADGE } from "./projectPresentation";
import { TicketList } from "./TicketList";

const NO_TICKETS: readonly Ticket[] = [];
const NO_PROJECTS: readonly Project[] = [];

function HistoryRow({ project }: { project: Project }) {
  const { done, total } = progressOf(project);
  const date = project.completedAt ? formatShortDate(project.completedAt) : "";
  return (
    <li className="flex items-center gap-2 px-3 py-2 text-sm" data-testid="finished-project">
      {project.status === "completed" ? (
        <CheckCircle2
          aria-label={projectStatusText(project.status)}
          className="h-4 w-4 shrink-0 text-emerald-600"
        />
      ) : (
        <XCircle
          aria-label={projectStatusText(project.status)}
          className="h-4 w-4 shrink-0 text-red-600"
        />
      )}
      <span className="min-w-0 flex-1 truncate text-slate-800">{project.label}</span>
      <span className="shrink-0 text-xs text-slate-500">
        {done}/{total}
        {date ? ` · ${date}` : ""}
      </span>
    </li>
  );
}

/** The channel's "Projets" tab: the active project with its tickets, then the finished ones. */
export function ProjectsPanel({
  channelId,
  onAction,
}: {
  channelId: string;
  onAction?: ProjectActionHandler;
}) {
  const api = useOptionalApi();
  const [loading, setLoading] = useState(true);
  const [history, setHistory] = useState<readonly Project[]>(NO_PROJECTS);
  const project = useProjectActivityStore((s) => entryOf(s.projects, channelId));
  const tickets = useProjectActivityStore((s) =>
    project ? (entryOf(s.tickets, project.id) ?? NO_TICKETS) : NO_TICKETS,
  );

  useEffect(() => {
    if (!api) return;
    let current = true;
    setLoading(true);
    setHistory(NO_PROJECTS);
    api.channels
      .projects(channelId)
      .then((answer) => {
        if (!current) return;
        if (answer.activeProject) {
          projectActivityStore
            .getState()
            .setActivity(channelId, answer.activeProject, answer.activeTickets ?? []);
        }
        setHistory(answer.completedProjects ?? NO_PROJECTS);
      })
      .catch((failure: unknown) => {
        console.error("[ChannelProjects] Failed to fetch projects:", failure);
      })
      .finally(() => {
        if (current) setLoading(false);
      });
    return () => {
      current = false;
    };
  }, [api, channelId]);

  if (loading) {
    return (
      <div className="flex flex-1 animate-pulse items-center justify-center text-slate-400">
        ...
      </div>
    );
  }
  if (!project && history.length === 0) {
    return (
      <div className="flex flex-1 flex-col items-center justify-center gap-2 text-slate-500">
        <FolderKanban aria-hidden className="h-8 w-8 text-slate-300" />
        <p>{translate("activity.noProjects", { defaultValue: "Aucun projet" })}</p>
      </div>
    );
  }
  return (
    <div className="flex-1 space-y-6 overflow-y-auto px-5 py-4" data-testid="projects-panel">
      {project ? (
        <section>
          <h3 className="mb-2 text-xs font-semibold tracking-wide text-slate-500 uppercase">
            {translate("activity.activeProject", { defaultValue: "Projet actif" })}
          </h3>
          <div className="overflow-hidden rounded-lg border border-slate-200">
            <div className="flex items-center gap-2 px-3 py-2">
              <span className="min-w-0 flex-1 truncate font-medium text-slate-900">
                {project.label}
              </span>
              <span
                data-testid="project-status"
                className={`shrink-0 rounded-full px-2 py-0.5 text-xs ${TONE_BADGE[projectTone(project.status)]}`}
              >
                {projectStatusText(project.status)}
              </span>
              <span className="shrink-0 text-xs text-slate-500">
                {progressOf(project).done}/{progressOf(project).total}{" "}
                {translate("activity.tickets", { defaultValue: "tickets" })}
              </span>
            </div>
            <TicketList project={project} tickets={tickets} onAction={onAction} />
          </div>
        </section>
      ) : null}
      {history.length > 0 ? (
        <section>
          <h3 className="mb-2 text-xs font-semibold tracking-wide text-slate-500 uppercase">
            {translate("activity.completedProjects", { defaultValue: "Projets terminés" })}
          </h3>
          <ul className="divide-y divide-slate-100 rounded-lg border border-slate-200">
            {history.map((p) => (
              <HistoryRow key={p.id} project={p} />
            ))}
          </ul>
        </section>
      ) : null}
    </div>
  );
}

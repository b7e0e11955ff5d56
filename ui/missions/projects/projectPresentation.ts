// How a project, its tickets and its actions are presented: percentages, status texts and
// colours, and which action buttons a status offers. Pure, so views and tests share it.

import type { Project, ProjectProgress } from "../../api/types";
import { translate } from "../../i18n";
import type { ProjectAction } from "./projectActions";

export function progressOf(project: Pick<Project, "progress">): ProjectProgress {
  return { done: project.progress?.done ?? 0, total: project.progress?.total ?? 0 };
}

export function progressPercent({ done, total }: ProjectProgress): number {
  return total > 0 ? Math.round((done * 100) / total) : 0;
}

export type Tone = "amber" | "indigo" | "green" | "red" | "grey" | "neutral";

const PROJECT_TONES: Record<string, Tone> = {
  pending_approval: "amber",
  active: "indigo",
  open: "indigo",
  in_progress: "indigo",
  paused: "grey",
  completed: "green",
  failed: "red",
  archived: "grey",
};

export function projectTone(status: string): Tone {
  return PROJECT_TONES[status] ?? "neutral";
}

export const TONE_BADGE: Record<Tone, string> = {
  amber: "bg-amber-100 text-amber-800",
  indigo: "bg-indigo-100 text-indigo-800",
  green: "bg-emerald-100 text-emerald-800",
  red: "bg-red-100 text-red-800",
  grey: "bg-slate-200 text-slate-700",
  neutral: "bg-slate-100 text-slate-600",
};

/** The catalogue text of a project status, else the raw value. */
export function projectStatusText(status: string): string {
  return translate(`activity.projectStatus.${status}`, { defaultValue: status });
}

/** The catalogue text of a ticket status, else the raw value; "open" shows nothing. */
export function ticketStatusText(status: string): string {
  if (status === "open") return "";
  return translate(`activity.ticketStatus.${status}`, { defaultValue: status });
}

const FINISHED_WITHOUT_ACTIONS = new Set(["completed", "failed", "archived"]);

/** The buttons under a ticket list for a project in `status`, in display order. */
export function actionsForStatus(status: string): ProjectAction[] {
  if (status === "pending_approval") return ["approve", "modify", "reject"];
  if (FINISHED_WITHOUT_ACTIONS.has(status)) return [];
  return ["pause", "cancel"];
}

/** Bar colours: completed green, pending approval amber, anything else indigo. */
export function barTone(status: string): "green" | "amber" | "indigo" {
  if (status === "completed") return "green";
  if (status === "pending_approval") return "amber";
  return "indigo";
}

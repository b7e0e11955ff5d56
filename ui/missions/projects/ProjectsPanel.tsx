import type { ProjectActionHandler } from "./projectActions";

/** The channel's "Projets" tab: the active project with its tickets, then the finished ones. */
export function ProjectsPanel(_props: { channelId: string; onAction?: ProjectActionHandler }) {
  return null;
}

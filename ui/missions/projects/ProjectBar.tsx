import type { ProjectActionHandler } from "./projectActions";

/**
 * Above the composer of a channel with an active project: the ticket list (while unfolded)
 * and the project bar. Draws nothing while the channel has no active project.
 */
export function ProjectBar(_props: { channelId: string; onAction?: ProjectActionHandler }) {
  return null;
}

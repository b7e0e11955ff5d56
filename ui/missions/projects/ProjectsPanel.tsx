/** The channel's "Projets" tab. */
export function ProjectsPanel(_props: { channelId: string }) {
  return null;
}

/** The active project's bar shown above the composer of a channel. */
export function ProjectBar(_props: { channelId: string }) {
  return null;
}

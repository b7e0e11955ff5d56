import type { Channel } from "../../api/types";

const SUFFIX = " — Norvex";

/** The window title for the open channel, or "Norvex" when none is open or known. */
export function windowTitleFor(
  channel: Pick<Channel, "name" | "channelType"> | null | undefined,
): string {
  if (!channel) return "Norvex";
  const bare = channel.channelType === "direct" || channel.channelType === "project";
  return `${bare ? channel.name : `# ${channel.name}`}${SUFFIX}`;
}

import type { Channel } from "../../api/types";

const SUFFIX = " — Norvex";

// Only channels proper carry the "#": conversations, projects and missions are named bare.
const BARE_TYPES = new Set(["direct", "project", "mission"]);

/** The window title for the open channel, or "Norvex" when none is open or known. */
export function windowTitleFor(
  channel: Pick<Channel, "name" | "channelType"> | null | undefined,
): string {
  if (!channel) return "Norvex";
  const bare = BARE_TYPES.has(channel.channelType);
  return `${bare ? channel.name : `# ${channel.name}`}${SUFFIX}`;
}

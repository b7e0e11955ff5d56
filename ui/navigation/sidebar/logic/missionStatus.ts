// Mission statuses as the sidebar reads them from a channel. The active group is the set of
// statuses in which a mission is still alive (waiting, working or wrapping up).

import { missionInfoOf, missionStatusOf } from "../../../api/records";
import type { Channel } from "../../../api/types";

export const NEEDS_INPUT = "needs_input";

export const ACTIVE_MISSION_STATUSES: ReadonlySet<string> = new Set([
  "queued",
  "claimed",
  "provisioned",
  "running",
  NEEDS_INPUT,
  "harvested",
]);

export function isActiveMissionStatus(status: string | null | undefined): boolean {
  return status != null && ACTIVE_MISSION_STATUSES.has(status);
}

/** The status carried by a mission channel, in either spelling; undefined when there is none. */
export function channelMissionStatus(channel: Pick<Channel, "metadata">): string | undefined {
  return missionStatusOf(missionInfoOf(channel)) || undefined;
}

export type MissionRank = 0 | 1 | 2;

/** 0 waits for the user, 1 is otherwise active, 2 is anything else (no status included). */
export function missionRank(channel: Pick<Channel, "metadata">): MissionRank {
  const status = channelMissionStatus(channel);
  if (status === NEEDS_INPUT) return 0;
  return isActiveMissionStatus(status) ? 1 : 2;
}

export type MissionDot =
  | { kind: "none" }
  | { kind: "offline"; status: string }
  | { kind: "waiting"; status: string }
  | { kind: "active"; status: string };

/** The small status mark a mission row carries. */
export function missionDotOf(channel: Pick<Channel, "metadata">): MissionDot {
  const status = channelMissionStatus(channel);
  if (!status) return { kind: "none" };
  if (!isActiveMissionStatus(status)) return { kind: "offline", status };
  return status === NEEDS_INPUT ? { kind: "waiting", status } : { kind: "active", status };
}

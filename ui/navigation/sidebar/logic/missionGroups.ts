// Mission channels grouped by workspace: inside a group, missions waiting for the user first,
// then the other live ones, then the rest, each by recency; groups ordered by their best mission.

import type { Channel, Id } from "../../../api/types";
import { missionRank, type MissionRank } from "./missionStatus";
import { byRecency } from "./recency";
import { compareText } from "./textOrder";

export const WITHOUT_WORKSPACE = "__without_workspace__";
export const DEFAULT_WORKSPACE_COLOR = "#64748b";

export interface MissionGroup {
  /** The workspace id, or WITHOUT_WORKSPACE. */
  key: string;
  workspaceName: string | null;
  workspaceColor: string;
  /** Sorted by rank, then recency. */
  channels: Channel[];
  /** The rank of the group's first mission. */
  rank: MissionRank;
}

function workspaceIdOf(channel: Channel): Id | null {
  return channel.missionContext?.workspaceId || null;
}

interface Ranked {
  channel: Channel;
  rank: MissionRank;
}

function byRankThenRecency(a: Ranked, b: Ranked): number {
  return a.rank - b.rank || byRecency(a.channel, b.channel);
}

function byGroupOrder(a: MissionGroup, b: MissionGroup): number {
  if (a.rank !== b.rank) return a.rank - b.rank;
  const aWithout = a.key === WITHOUT_WORKSPACE;
  const bWithout = b.key === WITHOUT_WORKSPACE;
  if (aWithout !== bWithout) return aWithout ? 1 : -1;
  return compareText(a.workspaceName ?? "", b.workspaceName ?? "");
}

export function groupMissions(missions: readonly Channel[]): MissionGroup[] {
  const byKey = new Map<string, Ranked[]>();
  for (const channel of missions) {
    const key = workspaceIdOf(channel) ?? WITHOUT_WORKSPACE;
    const entry = { channel, rank: missionRank(channel) };
    const members = byKey.get(key);
    if (members) members.push(entry);
    else byKey.set(key, [entry]);
  }

  const groups: MissionGroup[] = [];
  for (const [key, members] of byKey) {
    members.sort(byRankThenRecency);
    const channels = members.map((member) => member.channel);
    // Any mission of the group may be the one that carries the workspace's presentation.
    const named = channels.find((channel) => channel.missionContext?.workspaceName);
    const coloured = channels.find((channel) => channel.missionContext?.workspaceColor);
    groups.push({
      key,
      workspaceName:
        key === WITHOUT_WORKSPACE ? null : (named?.missionContext?.workspaceName ?? null),
      workspaceColor: coloured?.missionContext?.workspaceColor ?? DEFAULT_WORKSPACE_COLOR,
      channels,
      rank: members[0].rank,
    });
  }
  return groups.sort(byGroupOrder);
}

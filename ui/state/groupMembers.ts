// The one rule for presenting members: everyone, then people online, agents, people offline.

import { useMemo } from "react";
import { isAgentActor } from "../api/records";
import type { Id, Member } from "../api/types";
import { usePresenceStore } from "../realtime/presenceStore";

export interface PresentedMember extends Member {
  isAgent: boolean;
  /** Always true for agents. */
  online: boolean;
}

export interface MemberGroups {
  all: PresentedMember[];
  online: PresentedMember[];
  agents: PresentedMember[];
  offline: PresentedMember[];
}

export function groupMembers(
  members: readonly Member[],
  onlineUsers: ReadonlySet<Id>,
): MemberGroups {
  const groups: MemberGroups = { all: [], online: [], agents: [], offline: [] };
  for (const member of members) {
    const isAgent = isAgentActor(member);
    const online = isAgent || onlineUsers.has(member.id) || member.online === true;
    const presented: PresentedMember = { ...member, isAgent, online };
    groups.all.push(presented);
    if (isAgent) groups.agents.push(presented);
    else (online ? groups.online : groups.offline).push(presented);
  }
  return groups;
}

/** Recomputed when the member list or the presence sets change. */
export function useGroupedMembers(members: readonly Member[]): MemberGroups {
  const onlineUsers = usePresenceStore((state) => state.onlineUsers);
  return useMemo(() => groupMembers(members, onlineUsers), [members, onlineUsers]);
}

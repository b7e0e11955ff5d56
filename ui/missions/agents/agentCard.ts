// The fields an agent's card shows, each from the first present source (the agent's own
// presentation wins over its top-level fields).

import type { AgentDirectoryEntry } from "../../api/types";

const present = (...values: (string | null | undefined)[]): string =>
  values.find((v): v is string => typeof v === "string" && v.trim() !== "") ?? "";

export function agentJobTitle(agent: AgentDirectoryEntry): string {
  return present(agent.presentation?.jobTitle, agent.jobTitle);
}

export function agentHeadline(agent: AgentDirectoryEntry): string {
  return present(
    agent.presentation?.headline,
    agent.headline,
    agent.description,
    agent.presentation?.bio,
    agent.bio,
  );
}

/** The first `limit` non-empty expertise entries. */
export function agentExpertise(agent: AgentDirectoryEntry, limit: number): string[] {
  const list = agent.presentation?.expertise ?? agent.expertise ?? [];
  return list.filter((e) => typeof e === "string" && e.trim() !== "").slice(0, limit);
}

export function agentToolCount(agent: AgentDirectoryEntry): number {
  return Array.isArray(agent.tools) ? agent.tools.length : 0;
}

// The smaller groups: direct conversations, own account, agents, activity.

import type { ApiClient } from "../client";
import { apiPath, withQuery } from "../paths";
import type {
  ActivityFeed,
  ActorSearchHit,
  AgentDirectoryEntry,
  Channel,
  ChannelList,
  Id,
  Profile,
} from "../types";

export function directsResource(client: ApiClient) {
  return {
    list: () => client.get<ChannelList>(apiPath`/directs`),
    /** One id for a conversation with one person or agent. */
    create: (participantIds: Id[]) =>
      client.post<Channel>(apiPath`/directs`, { participant_ids: participantIds }),
  };
}

export interface ActorSearchOptions {
  /** Agents are included unless this is explicitly false. */
  includeAgents?: boolean;
}

export function meResource(client: ApiClient) {
  return {
    profile: () => client.get<Profile>(apiPath`/me`),

    uploadAvatar: (image: Blob) => {
      const form = new FormData();
      form.append("user[avatar]", image);
      return client.patchForm<Profile>(apiPath`/me`, form);
    },

    searchActors: (query: string, { includeAgents }: ActorSearchOptions = {}) =>
      client.get<ActorSearchHit[]>(
        withQuery(apiPath`/actors/search`, [
          ["q", query],
          ["include_agents", includeAgents === false ? "false" : undefined],
        ]),
      ),
  };
}

export function agentsResource(client: ApiClient) {
  return {
    list: () => client.get<AgentDirectoryEntry[]>(apiPath`/actors/agents`),
  };
}

export const DEFAULT_ACTIVITY_LIMIT = 30;

export function activityResource(client: ApiClient) {
  return {
    list: (limit = DEFAULT_ACTIVITY_LIMIT) =>
      client.get<ActivityFeed>(withQuery(apiPath`/activity`, [["limit", limit]])),
  };
}

export type DirectsResource = ReturnType<typeof directsResource>;
export type MeResource = ReturnType<typeof meResource>;
export type AgentsResource = ReturnType<typeof agentsResource>;
export type ActivityResource = ReturnType<typeof activityResource>;

import type { ApiClient } from "../client";
import {
  activityResource,
  agentsResource,
  directsResource,
  meResource,
  type ActivityResource,
  type AgentsResource,
  type DirectsResource,
  type MeResource,
} from "./account";
import { channelsResource, type ChannelsResource } from "./channels";
import { missionsResource, type MissionsResource } from "./missions";

export interface ApiResources {
  channels: ChannelsResource;
  missions: MissionsResource;
  directs: DirectsResource;
  me: MeResource;
  agents: AgentsResource;
  activity: ActivityResource;
}

const built = new WeakMap<ApiClient, ApiResources>();

/** The resource groups of a client, built on first use and then shared. */
export function resourcesFor(client: ApiClient): ApiResources {
  let resources = built.get(client);
  if (!resources) {
    resources = {
      channels: channelsResource(client),
      missions: missionsResource(client),
      directs: directsResource(client),
      me: meResource(client),
      agents: agentsResource(client),
      activity: activityResource(client),
    };
    built.set(client, resources);
  }
  return resources;
}

export type * from "./account";
export type * from "./channels";

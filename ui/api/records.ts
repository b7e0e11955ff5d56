// Small rules over the server records that several parts of the UI must apply identically.

import type {
  ActorClass,
  ActorType,
  AgentDirectoryEntry,
  Channel,
  Id,
  Message,
  MissionInfo,
  NotificationPreference,
  Profile,
  UserSettings,
} from "./types";

// ---------------------------------------------------------------------------------------------
// Addresses

/**
 * Makes a server-relative address absolute against the instance base URL. Absolute, data and
 * blob addresses pass through, and so does everything while no base URL is known.
 */
export function resolveServerUrl(url: string | null | undefined, baseUrl: string): string {
  if (!url) return "";
  if (!baseUrl || /^(https?|data|blob):/i.test(url)) return url;
  const base = baseUrl.endsWith("/") ? baseUrl.slice(0, -1) : baseUrl;
  const path = url.startsWith("/") ? url.slice(1) : url;
  return `${base}/${path}`;
}

/** The server page that shows or downloads a stored file. */
export function documentFileUrl(documentId: Id, baseUrl: string): string {
  return resolveServerUrl(`/documents/files/${documentId}`, baseUrl);
}

// ---------------------------------------------------------------------------------------------
// Avatars

export const AVATAR_PALETTE = [
  "#2563EB",
  "#7C3AED",
  "#DB2777",
  "#DC2626",
  "#EA580C",
  "#D97706",
  "#059669",
  "#0891B2",
  "#4F46E5",
  "#0D9488",
] as const;

/** Stable background colour for an actor without an explicit one; seed is its id, else its name. */
export function avatarColorFor(seed: string | null | undefined): string {
  if (!seed) return AVATAR_PALETTE[0];
  let hash = 0;
  for (let i = 0; i < seed.length; i++) {
    // Math.imul keeps the multiplication in 32 bits, as the colour must not depend on float precision.
    hash = (Math.imul(hash, 31) + seed.charCodeAt(i)) >>> 0;
  }
  return AVATAR_PALETTE[hash % AVATAR_PALETTE.length];
}

// ---------------------------------------------------------------------------------------------
// Who counts as an agent. Three forms, because each place has different data at hand.

const present = (text: string | null | undefined): text is string =>
  text !== undefined && text !== null && text !== "";

/**
 * An actor record (member, search hit, directory entry): `actorType` decides when present;
 * otherwise the class text, lower-cased, other than "user". No information at all is a person.
 */
export function isAgentActor(actor: {
  actorType?: ActorType | null;
  type?: ActorClass | null;
}): boolean {
  if (present(actor.actorType)) return actor.actorType === "bot";
  return present(actor.type) && actor.type.toLowerCase() !== "user";
}

/** A message's sender. */
export function isAgentSender(
  message: Pick<Message, "senderActorType" | "senderType" | "messageType">,
): boolean {
  if (present(message.senderActorType)) return message.senderActorType === "bot";
  if (message.messageType === "agent_response") return true;
  return present(message.senderType) && message.senderType.toLowerCase() !== "user";
}

/** The presence badge: a non-"User" class text, or an id the presence store registered as an agent. */
export function showsAgentBadge(
  actorClass: string | null | undefined,
  actorId: Id | null | undefined,
  registeredAgentIds: ReadonlySet<Id>,
): boolean {
  if (present(actorClass) && actorClass !== "User") return true;
  return present(actorId) && registeredAgentIds.has(actorId);
}

// ---------------------------------------------------------------------------------------------
// Profiles and agents

export const FALLBACK_USER_NAME = "Utilisateur";

export function profileDisplayName(
  profile: Pick<Profile, "displayName" | "email"> | null | undefined,
): string {
  if (present(profile?.displayName)) return profile.displayName;
  if (present(profile?.email)) return profile.email;
  return FALLBACK_USER_NAME;
}

/** The one-line summary shown for an agent in the directory. */
export function agentSummary(agent: AgentDirectoryEntry): string | undefined {
  const candidates = [
    agent.presentation?.headline,
    agent.headline,
    agent.description,
    agent.presentation?.bio,
    agent.bio,
  ];
  return candidates.find(present);
}

// ---------------------------------------------------------------------------------------------
// Channels and messages

export function notificationPreferenceOf(
  channel: Pick<Channel, "notificationPreference">,
): NotificationPreference {
  return channel.notificationPreference ?? "all_messages";
}

export function isFavoriteChannel(channel: Pick<Channel, "isFavorite">): boolean {
  return channel.isFavorite === true;
}

export function missionInfoOf(channel: Pick<Channel, "metadata">): MissionInfo | undefined {
  return channel.metadata?.mission ?? undefined;
}

/** The mission status as the channel last carried it, in either spelling. */
export function missionStatusOf(info: MissionInfo | null | undefined): string | undefined {
  return info?.synapseStatus ?? info?.synapse_status ?? undefined;
}

/** The only user allowed to see a message, when it names one. */
export function messageVisibleTo(message: Pick<Message, "metadata">): Id | undefined {
  const metadata = message.metadata;
  const id = metadata?.visibleTo ?? metadata?.visible_to;
  return present(id) ? id : undefined;
}

/** True when the message is addressed to someone other than the known current user. */
export function isHiddenFromUser(
  message: Pick<Message, "metadata">,
  currentUserId: Id | null | undefined,
): boolean {
  const visibleTo = messageVisibleTo(message);
  return visibleTo !== undefined && present(currentUserId) && visibleTo !== currentUserId;
}

// ---------------------------------------------------------------------------------------------
// Settings

/** "mentionsBypassDnd" → "mentions_bypass_dnd": every upper-case letter becomes "_" + lower-case. */
export function toSnakeCaseKey(key: string): string {
  return key.replace(/[A-Z]/g, (letter) => `_${letter.toLowerCase()}`);
}

/** The body of a settings change: the changed keys, snake_cased, values untouched. */
export function settingsChangeBody(change: Partial<UserSettings>): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(change)) {
    if (value !== undefined) body[toSnakeCaseKey(key)] = value;
  }
  return body;
}

/**
 * Statuses after which a project no longer runs: the data model's finished ones, and the
 * "done" and "cancelled" that older servers send.
 */
export const FINISHED_PROJECT_STATUSES: readonly string[] = [
  "completed",
  "failed",
  "archived",
  "done",
  "cancelled",
];

export function isFinishedProjectStatus(status: string | null | undefined): boolean {
  return typeof status === "string" && FINISHED_PROJECT_STATUSES.includes(status);
}

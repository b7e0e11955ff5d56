// Records exchanged with the workspace server, as the client reads and writes them.
//
// Answers are camelCase except the agent-runtime records (missions, runs, deliverables), which
// come in snake_case. "Optional" keys may be absent or null. Keys not listed here are kept as
// received (stores merge partial updates), hence the open index signatures on the main records.

/** Lower-case UUID text. */
export type Id = string;
/** ISO 8601 instant in UTC, e.g. "2024-05-01T08:30:00.000Z". */
export type Instant = string;

export type JsonObject = { [key: string]: unknown };

// ---------------------------------------------------------------------------------------------
// Enumerations (open-ended ones keep `string & {}` so unknown server values still type-check)

export type ChannelType = "public" | "private" | "direct" | "project" | "mission";
export type NotificationPreference = "all_messages" | "mentions_only" | "muted";
export type MemberRole = "owner" | "admin" | (string & {});
export type MessageType = "text" | "system" | "agent_response" | (string & {});
/** The server's class name of an actor: "User" for people, anything else (e.g. "Agents::Agent") for agents. */
export type ActorClass = "User" | (string & {});
/** "bot" for agents; any other value for people. */
export type ActorType = "bot" | (string & {});
export type SendStatus = "pending" | "failed";
export type SynapseStatus =
  | "queued"
  | "claimed"
  | "provisioned"
  | "running"
  | "needs_input"
  | "harvested"
  | "done"
  | "failed"
  | "cancelled";
export type ProjectStatus =
  "pending_approval" | "completed" | "failed" | "archived" | (string & {});
export type TicketStatus = "open" | "in_progress" | "done" | (string & {});
export type AssigneeType = "human" | (string & {});
export type ActivityKind = "mention" | (string & {});
export type PresenceStatus = "online" | "away" | (string & {});
export type DocumentEntryKind = "workspace" | (string & {});

// ---------------------------------------------------------------------------------------------
// Channels

export interface MissionInfo {
  mission_id: Id;
  agent_name?: string | null;
  site_url?: string | null;
  synapse_status?: SynapseStatus | (string & {}) | null;
  /** Accepted in place of `synapse_status`. */
  synapseStatus?: SynapseStatus | (string & {}) | null;
}

export interface MissionContext {
  workspaceId?: Id | null;
  workspaceName?: string | null;
  workspaceColor?: string | null;
}

export interface ChannelMetadata extends JsonObject {
  mission?: MissionInfo | null;
}

export interface Channel {
  id: Id;
  name: string;
  channelType: ChannelType;
  description?: string | null;
  topic?: string | null;
  /** Fallback sort key when `lastMessageAt` is absent. */
  createdAt?: Instant | null;
  creatorId?: Id | null;
  creatorName?: string | null;
  creatorAvatarUrl?: string | null;
  creatorActorType?: ActorType | null;
  creatorAvatarColor?: string | null;
  /** The signed-in user's role here. */
  memberRole?: MemberRole | null;
  membershipsCount?: number | null;
  /** Absent means "all_messages". */
  notificationPreference?: NotificationPreference | null;
  /** Absent means false. */
  isFavorite?: boolean | null;
  /** The user's own sidebar section; null or empty means none. */
  section?: string | null;
  hidden?: boolean | null;
  otherMemberId?: Id | null;
  otherMemberType?: ActorClass | null;
  otherMemberActorType?: ActorType | null;
  otherMemberAvatarUrl?: string | null;
  otherMemberAvatarColor?: string | null;
  lastMessageAt?: Instant | null;
  lastMessagePreview?: string | null;
  lastMessageSenderName?: string | null;
  metadata?: ChannelMetadata | null;
  missionContext?: MissionContext | null;
  [key: string]: unknown;
}

// ---------------------------------------------------------------------------------------------
// Messages

export interface Reaction {
  /** The emoji character itself. */
  emoji: string;
  count: number;
  actorIds: Id[];
}

export interface Attachment {
  id: Id;
  name: string;
  /** Absolute or server-relative; see `resolveServerUrl`. */
  url: string;
  previewUrl?: string | null;
  contentType?: string | null;
  size?: number | null;
  /** The underlying document; opened at "/documents/files/" + this id. */
  attachableId?: Id | null;
  /** Display name of who shared it. */
  sharedBy?: string | null;
  [key: string]: unknown;
}

/** Interactive content of a message; the block kinds are handled by the block renderer. */
export interface MessageBlock extends JsonObject {
  type: string;
  block_id?: string;
  blockId?: string;
}

export interface MessageMetadata extends JsonObject {
  /** The only user allowed to see the message. */
  visibleTo?: Id | null;
  visible_to?: Id | null;
  /** "project_plan" marks a plan shown by the project panel instead of inline. */
  type?: string | null;
  /** Client only: upload ids to resend when a failed send is retried. */
  pendingAttachmentIds?: Id[];
}

export interface Message {
  /** "temp-" + time in ms while an optimistic send is pending. */
  id: Id;
  channelId: Id;
  parentId?: Id | null;
  senderId: Id;
  senderName: string;
  senderType: ActorClass;
  senderActorType?: ActorType | null;
  senderAvatarUrl?: string | null;
  senderAvatarColor?: string | null;
  /** Message markup; may be empty. */
  content: string;
  messageType: MessageType;
  createdAt: Instant;
  editedAt?: Instant | null;
  deletedAt?: Instant | null;
  pinned?: boolean | null;
  threadRepliesCount: number;
  reactions: Reaction[];
  attachments: Attachment[];
  blocks?: MessageBlock[] | null;
  metadata?: MessageMetadata | null;
  mentionedActorIds?: Id[] | null;
  mentionedDocumentIds?: Id[] | null;
  /** Client only: made for an optimistic send and echoed by the server. */
  clientId?: Id | null;
  /** Client only. */
  sendStatus?: SendStatus | null;
  [key: string]: unknown;
}

export interface Pin {
  id: Id;
  message: Message;
}

// ---------------------------------------------------------------------------------------------
// Actors

export interface Profile {
  id: Id;
  email?: string | null;
  firstName?: string | null;
  lastName?: string | null;
  displayName?: string | null;
  avatarUrl?: string | null;
  avatarColor?: string | null;
  actorType?: ActorType | null;
  [key: string]: unknown;
}

export interface ActorSearchHit {
  id: Id;
  displayName: string;
  type?: ActorClass | null;
  avatarUrl?: string | null;
  actorType?: ActorType | null;
  avatarColor?: string | null;
}

export interface AgentPresentation {
  jobTitle?: string | null;
  headline?: string | null;
  bio?: string | null;
  expertise?: string[] | null;
}

export interface AgentDirectoryEntry {
  id: Id;
  displayName: string;
  avatarUrl?: string | null;
  actorType?: ActorType | null;
  avatarColor?: string | null;
  model?: string | null;
  tools?: unknown[] | null;
  presentation?: AgentPresentation | null;
  jobTitle?: string | null;
  headline?: string | null;
  description?: string | null;
  bio?: string | null;
  expertise?: string[] | null;
}

export interface Member {
  id: Id;
  name: string;
  type?: ActorClass | null;
  actorType?: ActorType | null;
  avatarUrl?: string | null;
  avatarColor?: string | null;
  online?: boolean | null;
  role?: MemberRole | null;
}

/** Answer entry of the `mentionable_actors` resource. */
export interface MentionCandidate {
  id: Id;
  name?: string | null;
  displayName?: string | null;
  label?: string | null;
  type?: ActorClass | null;
  /** False for actors outside the channel; absent counts as member. */
  isMember?: boolean | null;
}

// ---------------------------------------------------------------------------------------------
// Documents and search

export interface Document {
  id: Id;
  name: string;
  /** Folder path shown under the name. */
  path?: string | null;
  contentType?: string | null;
  size?: number | null;
}

export interface DocumentEntry {
  id: Id;
  name: string;
  kind: DocumentEntryKind;
}

export interface DocumentListing {
  breadcrumb: DocumentEntry[];
  entries: DocumentEntry[];
  files: Document[];
}

export interface ChannelMentionCandidate {
  id: Id;
  name?: string | null;
  label?: string | null;
  channelType?: ChannelType | null;
}

export interface MessageSearchHit {
  id: Id;
  content: string;
  senderName: string;
  channelName: string;
  channelId: Id;
}

// ---------------------------------------------------------------------------------------------
// Activity, unread counters, pages

export interface ActivityItem {
  id: Id;
  kind: ActivityKind;
  /** For reactions; "👍" is shown when absent. */
  emoji?: string | null;
  /** "?" is shown when absent. */
  actorName?: string | null;
  channelId: Id;
  channelName: string;
  preview?: string | null;
  /** The message the entry is about, when the server names it. */
  messageId?: Id | null;
  createdAt: Instant;
}

export interface ActivityFeed {
  items: ActivityItem[];
}

export interface UnreadCounts {
  unreadCounts: Record<Id, number>;
  mentionCounts?: Record<Id, number> | null;
}

export interface ChannelSnapshot {
  channel?: Channel | null;
  /** Oldest first. */
  messages: Message[];
  hasMore: boolean;
  lastReadMessageId: Id | null;
  eventsSeq: number;
}

export interface MessagePage {
  /** Oldest first. */
  messages: Message[];
  hasMore: boolean;
}

/** The envelope every channel event shares; the kinds and their keys belong to the dispatcher. */
export interface SequencedEvent extends JsonObject {
  type: string;
  seq?: number;
}

export interface EventPage<E extends SequencedEvent = SequencedEvent> {
  /** In sequence order. */
  events: E[];
  hasMore: boolean;
  /** The server no longer holds events after the asked number: reload the channel. */
  resetRequired: boolean;
}

// ---------------------------------------------------------------------------------------------
// Projects

export interface ProjectProgress {
  done: number;
  total: number;
}

export interface Project {
  id: Id;
  label: string;
  status: ProjectStatus;
  progress?: ProjectProgress | null;
  completedAt?: Instant | null;
}

export interface Subtask {
  id: Id;
  title: string;
  status: TicketStatus;
}

export interface Ticket {
  id: Id;
  title: string;
  status: TicketStatus;
  assigneeType?: AssigneeType | null;
  subtasks?: Subtask[] | null;
}

export interface ActiveProjectAnswer {
  project: Project | null;
  tickets?: Ticket[] | null;
}

export interface ProjectsAnswer {
  activeProject: Project | null;
  activeTickets: Ticket[];
  completedProjects: Project[];
}

// ---------------------------------------------------------------------------------------------
// Missions (the mission stream's own events are typed by the mission controller)

export interface MissionState {
  run_id?: string | null;
  synapse_status?: SynapseStatus | (string & {}) | null;
}

export interface MissionStreamSnapshot<E extends JsonObject = JsonObject> {
  run_id?: string | null;
  status?: SynapseStatus | (string & {}) | null;
  /** Backlog, oldest first; absent counts as empty. */
  events?: E[] | null;
  ws_url?: string | null;
  signed_stream_name?: string | null;
}

export interface InteractionAnswer {
  run_id?: string | null;
  status?: SynapseStatus | (string & {}) | null;
  resumed: boolean;
}

export interface WakeAnswer {
  woken: boolean;
  run_id?: string | null;
  status?: SynapseStatus | (string & {}) | null;
}

export interface DeliverableFile {
  id: Id;
  name: string;
  path?: string | null;
  byte_size?: number | null;
  content_type?: string | null;
}

export interface DeliverablesAnswer {
  files: DeliverableFile[];
  site_url?: string | null;
}

// ---------------------------------------------------------------------------------------------
// Settings, configuration, small answers

export interface UserSettings {
  dndEnabled?: boolean;
  /** "HH:MM"; "22:00" is shown when absent. */
  dndStart?: string | null;
  /** "HH:MM"; "08:00" is shown when absent. */
  dndEnd?: string | null;
  mentionsBypassDnd?: boolean;
  emailDigestEnabled?: boolean;
  /** Minutes: 15, 30, 60 or 240 are offered. */
  emailDigestInterval?: number;
  showMessagePreview?: boolean;
}

export interface OAuthConfig {
  clientId: string;
  /** Absolute ws/wss address or a path on the server. */
  cableUrl?: string | null;
}

export interface UploadAnswer {
  id: Id;
}

export interface ChannelList {
  channels: Channel[];
}

export interface MemberList {
  members: Member[];
}

export interface PinList {
  pins?: Pin[] | null;
}

export interface AttachmentList {
  attachments: Attachment[];
}

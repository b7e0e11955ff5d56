import type { ApiClient } from "../client";
import { apiPath, withQuery } from "../paths";
import type {
  ActiveProjectAnswer,
  ActorSearchHit,
  AttachmentList,
  Channel,
  ChannelList,
  ChannelSnapshot,
  ChannelType,
  Document,
  DocumentListing,
  EventPage,
  Id,
  JsonObject,
  Member,
  MemberList,
  MentionCandidate,
  Message,
  MessagePage,
  MessageSearchHit,
  NotificationPreference,
  Pin,
  ProjectsAnswer,
  UnreadCounts,
  UploadAnswer,
} from "../types";

export interface NewChannel {
  name: string;
  description?: string;
  channelType: ChannelType;
  memberIds?: Id[];
}

export interface NewProjectChannel {
  name: string;
  description: string;
  agentId: Id;
  projectTypeId?: Id;
}

/** Exactly one of the editable texts changes per request. */
export type ChannelChange = { name: string } | { topic: string } | { description: string };

export interface MessagePageQuery {
  /** Messages older than this one. */
  before?: Id;
  /** 0 counts as not given. */
  limit?: number;
  /** The replies of this message. */
  parentId?: Id;
}

export interface OutgoingMessage {
  content: string;
  parentId?: Id;
  attachmentIds?: Id[];
  clientId?: Id;
}

export interface BlockInteraction {
  blockId: string;
  actionId: string;
  values?: JsonObject;
}

export interface DocumentPlace {
  folderId?: Id;
  workspaceId?: Id;
}

export type ChannelsResource = ReturnType<typeof channelsResource>;

export function channelsResource(client: ApiClient) {
  const channel = (id: Id) => apiPath`/channels/${id}`;
  const message = (channelId: Id, messageId: Id) =>
    apiPath`/channels/${channelId}/messages/${messageId}`;
  const membership = (id: Id) => apiPath`/channels/${id}/membership`;

  return {
    list: () => client.get<ChannelList>(apiPath`/channels`),

    show: (channelId: Id) => client.get<ChannelSnapshot>(channel(channelId)),

    create: ({ name, description, channelType, memberIds }: NewChannel) =>
      client.post<Channel>(apiPath`/channels`, {
        name,
        ...(description ? { description } : {}),
        channel_type: channelType,
        ...(memberIds && memberIds.length > 0 ? { member_ids: memberIds } : {}),
      }),

    createProjectChannel: ({ name, description, agentId, projectTypeId }: NewProjectChannel) =>
      client.post<Channel>(apiPath`/project_channels`, {
        name,
        description,
        agent_id: agentId,
        ...(projectTypeId ? { project_type_id: projectTypeId } : {}),
      }),

    update: async (channelId: Id, change: ChannelChange) => {
      await client.patch(channel(channelId), change);
    },

    destroy: async (channelId: Id) => {
      await client.delete(channel(channelId));
    },

    join: async (channelId: Id) => {
      await client.post(apiPath`/channels/${channelId}/join`);
    },

    leave: async (channelId: Id) => {
      await client.delete(apiPath`/channels/${channelId}/leave`);
    },

    members: (channelId: Id) => client.get<MemberList>(apiPath`/channels/${channelId}/members`),

    markRead: async (channelId: Id, messageId: Id) => {
      await client.post(apiPath`/channels/${channelId}/mark_read`, { message_id: messageId });
    },

    messages: (channelId: Id, { before, limit, parentId }: MessagePageQuery = {}) =>
      client.get<MessagePage>(
        withQuery(apiPath`/channels/${channelId}/messages`, [
          ["before", before || undefined],
          ["limit", limit || undefined],
          ["parent_id", parentId || undefined],
        ]),
      ),

    sendMessage: (channelId: Id, { content, parentId, attachmentIds, clientId }: OutgoingMessage) =>
      client.post<Message>(apiPath`/channels/${channelId}/messages`, {
        content,
        parent_id: parentId,
        attachment_ids: attachmentIds ?? [],
        client_id: clientId,
      }),

    updateMessage: async (channelId: Id, messageId: Id, content: string) => {
      await client.patch(message(channelId, messageId), { content });
    },

    deleteMessage: async (channelId: Id, messageId: Id) => {
      await client.delete(message(channelId, messageId));
    },

    addReaction: async (channelId: Id, messageId: Id, emoji: string) => {
      await client.post(`${message(channelId, messageId)}/reactions`, { emoji });
    },

    removeReaction: async (channelId: Id, messageId: Id, emoji: string) => {
      await client.delete(apiPath`/channels/${channelId}/messages/${messageId}/reactions/${emoji}`);
    },

    pinMessage: async (channelId: Id, messageId: Id) => {
      await client.post(`${message(channelId, messageId)}/pin`);
    },

    unpinMessage: async (channelId: Id, messageId: Id) => {
      await client.delete(`${message(channelId, messageId)}/pin`);
    },

    /** An answer without a list counts as no pins. */
    pins: async (channelId: Id): Promise<{ pins: Pin[] }> => {
      const answer = await client.get<{ pins?: Pin[] | null } | undefined>(
        apiPath`/channels/${channelId}/pins`,
      );
      return { pins: answer?.pins ?? [] };
    },

    attachments: (channelId: Id) =>
      client.get<AttachmentList>(apiPath`/channels/${channelId}/attachments`),

    updateMembership: (channelId: Id, preference: NotificationPreference) =>
      client.patch<{ notificationPreference: NotificationPreference }>(membership(channelId), {
        notification_preference: preference,
      }),

    /** An empty name takes the channel out of its section. */
    setSection: async (channelId: Id, section: string) => {
      await client.patch(membership(channelId), { section });
    },

    setHidden: async (channelId: Id, hidden: boolean) => {
      await client.patch(membership(channelId), { hidden });
    },

    toggleFavorite: (channelId: Id) =>
      client.post<{ isFavorite: boolean }>(`${membership(channelId)}/favorite`),

    addMember: (channelId: Id, memberId: Id) =>
      client.post<{ member: Member }>(apiPath`/channels/${channelId}/add_member`, {
        member_id: memberId,
      }),

    removeMember: async (channelId: Id, memberId: Id) => {
      await client.delete(
        withQuery(apiPath`/channels/${channelId}/remove_member`, [["member_id", memberId]]),
      );
    },

    archive: async (channelId: Id) => {
      await client.patch(apiPath`/channels/${channelId}/archive`);
    },

    restore: async (channelId: Id) => {
      await client.patch(apiPath`/channels/${channelId}/restore`);
    },

    searchActors: (query: string) =>
      client.get<ActorSearchHit[]>(withQuery(apiPath`/actors/search`, [["q", query]])),

    unreadCounts: () => client.get<UnreadCounts>(apiPath`/unread_counts`),

    events: (channelId: Id, sinceSeq: number) =>
      client.get<EventPage>(
        withQuery(apiPath`/channels/${channelId}/events`, [["since_seq", sinceSeq]]),
      ),

    uploadFile: (file: Blob) => {
      const form = new FormData();
      form.append("file", file);
      return client.postForm<UploadAnswer>(apiPath`/uploads`, form);
    },

    messageInteraction: async (
      channelId: Id,
      messageId: Id,
      { blockId, actionId, values }: BlockInteraction,
    ) => {
      await client.post(`${message(channelId, messageId)}/interactions`, {
        block_id: blockId,
        action_id: actionId,
        ...(values ? { values } : {}),
      });
    },

    slashCommands: () => client.get<JsonObject[]>(apiPath`/commands`),

    /** The query goes out whenever one is given, even empty. */
    mentionableActors: (channelId: Id, query?: string) =>
      client.get<MentionCandidate[]>(
        withQuery(apiPath`/channels/${channelId}/mentionable_actors`, [["q", query]]),
      ),

    /** The query goes out only when it is not empty. */
    mentionableDocuments: (channelId: Id, query?: string) =>
      client.get<Document[]>(
        withQuery(apiPath`/channels/${channelId}/mentionable_documents`, [
          ["q", query || undefined],
        ]),
      ),

    searchDocuments: (query: string) =>
      client.get<Document[]>(withQuery(apiPath`/documents/search`, [["q", query]])),

    /** A folder wins over a workspace; neither browses the root. */
    browseDocuments: ({ folderId, workspaceId }: DocumentPlace = {}) =>
      client.get<DocumentListing>(
        withQuery(
          apiPath`/documents/browse`,
          folderId ? [["folder_id", folderId]] : [["workspace_id", workspaceId || undefined]],
        ),
      ),

    searchMessages: (query: string) =>
      client.get<MessageSearchHit[]>(withQuery(apiPath`/messages/search`, [["q", query]])),

    activeProject: (channelId: Id) =>
      client.get<ActiveProjectAnswer>(apiPath`/channels/${channelId}/active_project`),

    projects: (channelId: Id) =>
      client.get<ProjectsAnswer>(apiPath`/channels/${channelId}/projects`),

    approveProject: async (channelId: Id, projectId: Id) => {
      await client.post(apiPath`/channels/${channelId}/approve_project`, { project_id: projectId });
    },

    modifyProject: async (channelId: Id, projectId: Id) => {
      await client.post(apiPath`/channels/${channelId}/modify_project`, { project_id: projectId });
    },

    rejectProject: async (channelId: Id, projectId: Id) => {
      await client.post(apiPath`/channels/${channelId}/reject_project`, { project_id: projectId });
    },
  };
}

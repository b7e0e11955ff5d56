// The channel page's controller: opening a channel, its live stream, older pages, mark-read,
// the user's writes (send, retry, edit, delete, react, pin, block answers), membership actions,
// the active project, threads and the page's own view state. The logic lives in readPath.ts and
// writePath.ts; this hook ties it to the route, the stores and the connection.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { useApi } from "../../api/context";
import { missionInfoOf, profileDisplayName } from "../../api/records";
import type { BlockInteraction } from "../../api/resources/channels";
import type {
  Channel,
  Id,
  JsonObject,
  Message,
  MissionInfo,
  NotificationPreference,
  Project,
  Ticket,
} from "../../api/types";
import { connectionStore } from "../../realtime/connectionState";
import { useChannelStream, useTypingThrottle } from "../../realtime/hooks";
import { presenceStore } from "../../realtime/presenceStore";
import { useAuthStore } from "../../state/authStore";
import {
  channelStore,
  selectChannel,
  selectMessages,
  useChannelStore,
} from "../../state/channelStore";
import { projectActivityStore, useProjectActivityStore } from "../../state/projectActivityStore";
import { useOptionalRealtime } from "../../state/realtimeContext";
import {
  loadOlder,
  loadSnapshot,
  markRead,
  messageToMarkRead,
  reloadNewest,
  type ReadPathDeps,
} from "./readPath";
import {
  missionFallbackEvents,
  missionSystemPrompts,
  type MissionFallbackEvent,
} from "./missionData";
import * as write from "./writePath";

export type ChannelTab = "messages" | "documents" | "projects";
export type SidePanel = "members" | "pins" | "thread";
export type ProjectAction = "approve" | "modify" | "reject" | (string & {});

const NO_MESSAGES: readonly Message[] = [];
const SNAPSHOT_RETRY_BASE_MS = 2_000;
const SNAPSHOT_RETRY_CAP_MS = 30_000;
const NO_TICKETS: readonly Ticket[] = [];

/** The open thread: its parent message and its loaded replies, with its own send actions. */
export interface ThreadController {
  /** The parent message's id. */
  parentId: Id;
  /** The parent as held in the channel's list (undefined while not loaded there). */
  parent: Message | undefined;
  /** Replies oldest first, including pending and failed own replies. */
  replies: readonly Message[];
  /** True until the first answer for the replies arrived. */
  loading: boolean;
  /** The replies could not be loaded (the view may offer `reload`). */
  failed: boolean;
  reload(): void;
  /** Optimistic reply with the parent id; resolves true once stored. */
  sendReply(text: string, attachmentIds?: readonly Id[]): Promise<boolean>;
  retryReply(messageId: Id): void;
  discardReply(messageId: Id): void;
}

/** What the mission view is given for a mission channel. */
export interface MissionChannelData {
  /** The channel's mission description (`mission_id`, `agent_name`, `site_url`, status). */
  info: MissionInfo;
  /** System messages inviting the user, not deleted, for everyone or for this user. */
  systemPrompts: readonly Message[];
  /** The channel's messages as stand-in events while the mission stream has none. */
  fallbackEvents: readonly MissionFallbackEvent[];
}

export interface ChannelPageController {
  /** The channel record from the store; undefined while the store does not hold it. */
  channel: Channel | undefined;
  /** The loaded window of history, oldest first (empty while nothing is loaded). */
  messages: readonly Message[];
  isMissionChannel: boolean;
  /** For a mission channel whose description names a mission; null otherwise. */
  mission: MissionChannelData | null;

  // --- page state ---
  /** "messages", "documents" or "projects"; back to "messages" when the channel changes. */
  activeTab: ChannelTab;
  setActiveTab(tab: ChannelTab): void;
  /** The side panel shown at the right, or null. */
  sidePanel: SidePanel | null;
  /** Opens the panel, or closes it when it is the one shown. */
  toggleSidePanel(panel: "members" | "pins"): void;
  closeSidePanel(): void;
  /** The channel details dialog. */
  detailsOpen: boolean;
  setDetailsOpen(open: boolean): void;

  // --- read path ---
  /** Older messages exist on the server. */
  hasMore: boolean;
  /** An older page is being fetched. */
  isLoadingOlder: boolean;
  /** The snapshot of the channel is being fetched. */
  initialLoading: boolean;
  /**
   * The snapshot could not be fetched (server unreachable): the list is not known to be empty.
   * The page retries by itself when the connection comes back.
   */
  loadFailed: boolean;
  /** From the snapshot, for the list's new-messages divider. */
  lastReadMessageId: Id | null;
  /** The message under inline edit (shared with the list). */
  editingMessageId: Id | null;
  setEditingMessageId(id: Id | null): void;
  onLoadMore(): void;
  /** The list reached its bottom: mark-read check. */
  onScrollToBottom(): void;
  onAtBottomChange(atBottom: boolean): void;

  // --- write path (each resolves true when the server accepted it) ---
  /** Optimistic send: the copy shows at once, "failed" with retry and discard if refused. */
  sendMessage(text: string, attachmentIds?: readonly Id[]): Promise<boolean>;
  retrySend(messageId: Id): void;
  discardSend(messageId: Id): void;
  /** Local at once; a refusal reloads the newest page (the server's text comes back). */
  editMessage(messageId: Id, text: string): Promise<boolean>;
  deleteMessage(messageId: Id): Promise<boolean>;
  /** Adds or removes the current user's reaction; the live event updates the pill. */
  toggleReaction(messageId: Id, emoji: string): Promise<boolean>;
  /** Flipped at once, flipped back if refused. */
  togglePin(messageId: Id, pinnedNow: boolean): Promise<boolean>;
  /** A form or button of a message's blocks; the answered message goes. */
  answerBlock(
    messageId: Id,
    blockId: string,
    actionId: string,
    values?: JsonObject,
  ): Promise<boolean>;
  /** Arrow Up in an empty composer: edits the newest own message; its id, or null. */
  editLastMessage(): Id | null;
  /** Throttled typing signal (at most one per 3 s). */
  onTyping(): void;

  // --- header actions ---
  setNotificationPreference(preference: NotificationPreference): Promise<boolean>;
  toggleFavorite(): Promise<boolean>;
  /** Leaves the channel and goes to "/"; stays on a refusal. */
  leave(): Promise<boolean>;
  /** Merges a details-dialog change into the store's channel. */
  onChannelUpdated(change: Partial<Channel>): void;
  /** Removes the channel from the store and goes to "/". */
  onChannelDeleted(): void;

  // --- project ---
  /** The channel's active project, or undefined. */
  project: Project | undefined;
  tickets: readonly Ticket[];
  projectExpanded: boolean;
  toggleProjectExpanded(): void;
  onProjectAction(action: ProjectAction, projectId: Id): void;

  // --- thread ---
  /** The open thread, or null. */
  thread: ThreadController | null;
  /** Opens the thread panel for a message and loads its replies. */
  openThread(messageId: Id): void;
  closeThread(): void;
}

export function useChannelPage(
  channelId: Id | undefined,
  currentUserId: Id,
): ChannelPageController {
  const api = useApi();
  const realtime = useOptionalRealtime();
  const navigate = useNavigate();
  const deps = useMemo<ReadPathDeps & write.WritePathDeps>(
    () => ({
      api: api.channels,
      channels: channelStore,
      registerAgentsFromMessages: (messages) =>
        presenceStore.getState().registerAgentsFromMessages(messages),
      log: console,
    }),
    [api],
  );
  const channel = useChannelStore((s) => selectChannel(s, channelId));
  const messages = useChannelStore((s) => selectMessages(s, channelId));
  const user = useAuthStore((s) => s.user);

  const [activeTab, setActiveTab] = useState<ChannelTab>("messages");
  const [sidePanel, setSidePanel] = useState<SidePanel | null>(null);
  const [detailsOpen, setDetailsOpen] = useState(false);
  const [hasMore, setHasMore] = useState(true);
  const [isLoadingOlder, setLoadingOlder] = useState(false);
  const [initialLoading, setInitialLoading] = useState(true);
  const [loadFailed, setLoadFailed] = useState(false);
  const [snapshotFailures, setSnapshotFailures] = useState(0);
  const [lastReadMessageId, setLastReadMessageId] = useState<Id | null>(null);
  const [eventsSeq, setEventsSeq] = useState<number | null>(null);
  const [atBottom, setAtBottom] = useState(false);
  const [editingMessageId, setEditingMessageId] = useState<Id | null>(null);
  const [threadId, setThreadId] = useState<Id | null>(null);
  const [threadState, setThreadState] = useState({ loading: false, failed: false });
  const [focusTick, setFocusTick] = useState(0);
  // A new channel starts from a clean page in the very render that shows it: reset in an effect,
  // the previous channel's "loaded" state (and its hasMore) would reach the new channel's first
  // render, where the list would look for a searched message among stale rows and give up on it.
  const [pageChannel, setPageChannel] = useState(channelId);
  if (pageChannel !== channelId) {
    setPageChannel(channelId);
    setActiveTab("messages");
    setSidePanel(null);
    setDetailsOpen(false);
    setThreadId(null);
    setHasMore(true);
    setInitialLoading(true);
    setLoadFailed(false);
    setSnapshotFailures(0);
    setLastReadMessageId(null);
    setEventsSeq(null);
    setAtBottom(false);
  }
  const lastMarked = useRef<Id | null>(null);
  const loadingOlder = useRef(false);
  const snapshotLoaded = useRef(false);
  const currentChannel = useRef(channelId);
  currentChannel.current = channelId;

  /**
   * Fetches the snapshot; answers its sequence. One at a time per channel (a reconnection may
   * ask through two signals); ignored when the channel changed meanwhile.
   */
  const snapshotInFlight = useRef<{ channelId: Id; done: Promise<number | null> } | null>(null);
  const fetchSnapshot = useCallback((): Promise<number | null> => {
    if (!channelId) return Promise.resolve(null);
    const running = snapshotInFlight.current;
    if (running?.channelId === channelId) return running.done;
    const entry = { channelId, done: Promise.resolve<number | null>(null) };
    entry.done = (async () => {
      const result = await loadSnapshot(deps, channelId);
      if (snapshotInFlight.current === entry) snapshotInFlight.current = null;
      if (currentChannel.current !== channelId) return null;
      if (result) {
        // The read place is the one the channel was opened with: a later snapshot (a reset)
        // carries the marker this page has moved itself, which would take the divider away.
        if (!snapshotLoaded.current) setLastReadMessageId(result.lastReadMessageId);
        snapshotLoaded.current = true;
        setHasMore(result.hasMore);
        setEventsSeq(result.eventsSeq);
      }
      setLoadFailed(!result);
      setSnapshotFailures((count) => (result ? 0 : count + 1));
      setInitialLoading(false);
      return result?.eventsSeq ?? null;
    })();
    snapshotInFlight.current = entry;
    return entry.done;
  }, [channelId, deps]);

  // Opening (the page state was reset in the render above): forget the previous channel's read
  // marks, claim the active channel, fetch snapshot and active project.
  useEffect(() => {
    if (!channelId) return;
    lastMarked.current = null;
    snapshotLoaded.current = false;
    channelStore.getState().setActiveChannel(channelId);
    void fetchSnapshot();
    void write.fetchActiveProject(deps, projectActivityStore, channelId);
    return () => {
      if (channelStore.getState().activeChannelId === channelId) {
        channelStore.getState().setActiveChannel(null);
      }
    };
  }, [channelId, deps, fetchSnapshot]);

  const reload = useCallback(() => {
    if (!channelId) return;
    // Before the first snapshot there is nothing to merge into: fetch the snapshot itself.
    if (!snapshotLoaded.current) {
      void fetchSnapshot();
      return;
    }
    void reloadNewest(deps, channelId).then((result) => {
      if (result?.hasMore != null && currentChannel.current === channelId) {
        setHasMore(result.hasMore);
      }
    });
  }, [channelId, deps, fetchSnapshot]);

  // A reset reloads through the snapshot, whose sequence the stream continues from.
  const stream = useChannelStream({
    channelId,
    currentUserId,
    startingSequence: eventsSeq,
    onReset: fetchSnapshot,
  });
  const onTyping = useTypingThrottle(stream.sendTyping);

  // Back in the foreground: the newest page again, and another mark-read check.
  useEffect(() => {
    const onFocus = () => {
      reload();
      setFocusTick((tick) => tick + 1);
    };
    const onVisible = () => {
      if (document.visibilityState === "visible") reload();
    };
    window.addEventListener("focus", onFocus);
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, [reload]);

  // The cable is back: what was posted meanwhile shows without any user action. A channel
  // opened while the server was down gets its snapshot as soon as the cable connects.
  const catchUp = stream.catchUp;
  useEffect(() => {
    const transport = realtime?.transport;
    if (!transport || !channelId) return;
    const stopReestablished = transport.onReestablished(() => {
      reload();
      catchUp();
    });
    const stopState = transport.onStateChange((state) => {
      if (state === "connected" && !snapshotLoaded.current) void fetchSnapshot();
    });
    // Requests answer again (the server is back while the cable stayed up).
    const stopRequests = connectionStore.subscribe((now, before) => {
      if (before.requestsFailing && !now.requestsFailing && !snapshotLoaded.current) {
        void fetchSnapshot();
      }
    });
    return () => {
      stopReestablished();
      stopState();
      stopRequests();
    };
  }, [realtime, channelId, reload, catchUp, fetchSnapshot]);

  // A snapshot that could not be fetched is asked again with a growing pause (the connection
  // events above usually come first; this covers a server that answers again on its own).
  useEffect(() => {
    if (snapshotFailures === 0) return;
    const wait = Math.min(
      SNAPSHOT_RETRY_CAP_MS,
      SNAPSHOT_RETRY_BASE_MS * 1.5 ** (snapshotFailures - 1),
    );
    const timer = setTimeout(() => {
      if (!snapshotLoaded.current) void fetchSnapshot();
    }, wait);
    return () => clearTimeout(timer);
  }, [snapshotFailures, fetchSnapshot]);

  const onLoadMore = useCallback(() => {
    if (!channelId || loadingOlder.current || !hasMore || messages.length === 0) return;
    loadingOlder.current = true;
    setLoadingOlder(true);
    void loadOlder(deps, channelId).then((more) => {
      loadingOlder.current = false;
      setLoadingOlder(false);
      if (more !== null && currentChannel.current === channelId) setHasMore(more);
    });
  }, [channelId, deps, hasMore, messages.length]);

  const isMissionChannel = channel?.channelType === "mission";
  const missionInfo = channel && isMissionChannel ? missionInfoOf(channel) : undefined;
  const mission = useMemo<MissionChannelData | null>(
    () =>
      missionInfo?.mission_id
        ? {
            info: missionInfo,
            systemPrompts: missionSystemPrompts(messages, currentUserId),
            fallbackEvents: missionFallbackEvents(messages),
          }
        : null,
    [missionInfo, messages, currentUserId],
  );
  const checkMarkRead = useCallback(() => {
    // Not before the snapshot has told the read place: marking first (messages already held for
    // this channel, the view at the end) would move the server's marker before the snapshot reads
    // it, and the new-messages divider would never show.
    if (!channelId || initialLoading) return;
    const due = messageToMarkRead({
      messages,
      documentHasFocus: document.hasFocus(),
      isMissionChannel,
      atBottom,
      activeTab,
      lastMarkedId: lastMarked.current,
    });
    if (!due) return;
    lastMarked.current = due;
    markRead(deps, channelId, due, messages[messages.length - 1].createdAt);
  }, [channelId, initialLoading, messages, isMissionChannel, atBottom, activeTab, deps]);

  useEffect(checkMarkRead, [checkMarkRead, focusTick]);

  // --- writes ---
  const sender = useMemo<write.Sender>(
    () => ({
      id: currentUserId,
      name: profileDisplayName(user),
      avatarUrl: user?.avatarUrl ?? null,
      actorType: user?.actorType ?? null,
      avatarColor: user?.avatarColor ?? null,
    }),
    [currentUserId, user],
  );

  const withChannel = useCallback(
    <A extends unknown[], R>(run: (id: Id, ...args: A) => Promise<R>, fallback: R) =>
      (...args: A): Promise<R> =>
        channelId ? run(channelId, ...args) : Promise.resolve(fallback),
    [channelId],
  );

  const writes = useMemo(
    () => ({
      sendMessage: withChannel(
        (id, text: string, attachmentIds?: readonly Id[]) =>
          write.sendMessage(deps, id, sender, text, attachmentIds),
        false,
      ),
      retrySend: (messageId: Id) => {
        if (channelId) void write.retrySend(deps, channelId, messageId);
      },
      discardSend: (messageId: Id) => {
        if (channelId) write.discardSend(deps, channelId, messageId);
      },
      editMessage: withChannel(
        (id, messageId: Id, text: string) => write.editMessage(deps, id, messageId, text),
        false,
      ),
      deleteMessage: withChannel(
        (id, messageId: Id) => write.deleteMessage(deps, id, messageId),
        false,
      ),
      toggleReaction: withChannel(
        (id, messageId: Id, emoji: string) =>
          write.toggleReaction(deps, id, messageId, emoji, currentUserId),
        false,
      ),
      togglePin: withChannel(
        (id, messageId: Id, pinnedNow: boolean) => write.togglePin(deps, id, messageId, pinnedNow),
        false,
      ),
      answerBlock: withChannel(
        (id, messageId: Id, blockId: string, actionId: string, values?: JsonObject) => {
          const interaction: BlockInteraction = { blockId, actionId, values };
          return write.answerBlock(deps, id, messageId, interaction);
        },
        false,
      ),
      setNotificationPreference: withChannel(
        (id, preference: NotificationPreference) =>
          write.setNotificationPreference(deps, id, preference),
        false,
      ),
      toggleFavorite: withChannel((id) => write.toggleFavorite(deps, id), false),
      leave: withChannel(async (id) => {
        const left = await write.leaveChannel(deps, id);
        if (left) void navigate("/");
        return left;
      }, false),
    }),
    [withChannel, deps, sender, channelId, currentUserId, navigate],
  );

  // Reads the store when asked, not the rendered list: the same function for the page's whole
  // life, so the memoised composer does not render again for every live message.
  const editLastMessage = useCallback((): Id | null => {
    const own = newestOwnMessage(selectMessages(channelStore.getState(), channelId), currentUserId);
    if (own) setEditingMessageId(own.id);
    return own?.id ?? null;
  }, [channelId, currentUserId]);

  const onChannelUpdated = useCallback(
    (change: Partial<Channel>) => {
      if (channelId) channelStore.getState().updateChannel(channelId, change);
    },
    [channelId],
  );
  const onChannelDeleted = useCallback(() => {
    if (!channelId) return;
    channelStore.getState().removeChannel(channelId);
    void navigate("/");
  }, [channelId, navigate]);

  // --- project ---
  const project = useProjectActivityStore((s) => (channelId ? s.projects[channelId] : undefined));
  const tickets = useProjectActivityStore((s) =>
    project ? (s.tickets[project.id] ?? NO_TICKETS) : NO_TICKETS,
  );
  const projectExpanded = useProjectActivityStore((s) =>
    channelId ? Boolean(s.expandedChannels[channelId]) : false,
  );
  const toggleProjectExpanded = useCallback(() => {
    if (channelId) projectActivityStore.getState().toggleExpanded(channelId);
  }, [channelId]);
  const onProjectAction = useCallback(
    (action: ProjectAction, projectId: Id) => {
      if (!channelId) return;
      const run =
        action === "approve"
          ? api.channels.approveProject
          : action === "modify"
            ? api.channels.modifyProject
            : action === "reject"
              ? api.channels.rejectProject
              : undefined;
      // "pause" and "cancel" have no server operation: nothing to do.
      run?.(channelId, projectId).catch(() => undefined);
    },
    [api, channelId],
  );

  // --- thread ---
  const threadReplies = useChannelStore((s) =>
    threadId ? (s.threadReplies[threadId] ?? NO_MESSAGES) : NO_MESSAGES,
  );
  const loadThreadReplies = useCallback(
    (parentId: Id) => {
      if (!channelId) return;
      setThreadState({ loading: true, failed: false });
      void write.loadThread(deps, channelId, parentId).then((loaded) => {
        if (currentChannel.current !== channelId) return;
        setThreadState({ loading: false, failed: !loaded });
      });
    },
    [channelId, deps],
  );
  const openThread = useCallback(
    (messageId: Id) => {
      setThreadId(messageId);
      setSidePanel("thread");
      loadThreadReplies(messageId);
    },
    [loadThreadReplies],
  );
  const closeThread = useCallback(() => {
    setThreadId(null);
    setSidePanel((panel) => (panel === "thread" ? null : panel));
  }, []);

  const thread = useMemo<ThreadController | null>(() => {
    if (!threadId || !channelId || sidePanel !== "thread") return null;
    return {
      parentId: threadId,
      parent: messages.find((message) => message.id === threadId),
      replies: threadReplies,
      loading: threadState.loading,
      failed: threadState.failed,
      reload: () => loadThreadReplies(threadId),
      sendReply: (text, attachmentIds) =>
        write.sendReply(deps, channelId, threadId, sender, text, attachmentIds),
      retryReply: (messageId) => void write.retrySend(deps, channelId, messageId, threadId),
      discardReply: (messageId) => write.discardSend(deps, channelId, messageId, threadId),
    };
  }, [
    threadId,
    channelId,
    sidePanel,
    messages,
    threadReplies,
    threadState,
    loadThreadReplies,
    deps,
    sender,
  ]);

  const toggleSidePanel = useCallback((panel: "members" | "pins") => {
    setSidePanel((shown) => (shown === panel ? null : panel));
  }, []);
  const closeSidePanel = useCallback(() => setSidePanel(null), []);

  return {
    channel,
    messages,
    isMissionChannel,
    mission,
    activeTab,
    setActiveTab,
    sidePanel,
    toggleSidePanel,
    closeSidePanel,
    detailsOpen,
    setDetailsOpen,
    hasMore,
    isLoadingOlder,
    initialLoading,
    loadFailed,
    lastReadMessageId,
    editingMessageId,
    setEditingMessageId,
    onLoadMore,
    onScrollToBottom: checkMarkRead,
    onAtBottomChange: setAtBottom,
    ...writes,
    editLastMessage,
    onTyping,
    onChannelUpdated,
    onChannelDeleted,
    project,
    tickets,
    projectExpanded,
    toggleProjectExpanded,
    onProjectAction,
    thread,
    openThread,
    closeThread,
  };
}

/** The newest message the user sent that can still be edited (not deleted, not a system one). */
export function newestOwnMessage(
  messages: readonly Message[],
  currentUserId: Id,
): Message | undefined {
  for (let index = messages.length - 1; index >= 0; index -= 1) {
    const message = messages[index];
    if (
      message.senderId === currentUserId &&
      !message.deletedAt &&
      message.messageType !== "system" &&
      !write.isTemporaryId(message.id)
    ) {
      return message;
    }
  }
  return undefined;
}

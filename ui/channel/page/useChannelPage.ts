// The channel page's controller: opening a channel, its live stream, older pages and mark-read.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useApi } from "../../api/context";
import type { Id } from "../../api/types";
import { useChannelStream } from "../../realtime/hooks";
import { presenceStore } from "../../realtime/presenceStore";
import {
  channelStore,
  selectChannel,
  selectMessages,
  useChannelStore,
} from "../../state/channelStore";
import {
  loadOlder,
  loadSnapshot,
  markRead,
  messageToMarkRead,
  reloadNewest,
  type ReadPathDeps,
} from "./readPath";

export type ChannelTab = "messages" | "documents" | "projects";

export function useChannelPage(channelId: Id | undefined, currentUserId: Id) {
  const api = useApi();
  const deps = useMemo<ReadPathDeps>(
    () => ({
      api: api.channels,
      channels: channelStore,
      registerAgentsFromMessages: (messages) =>
        presenceStore.getState().registerAgentsFromMessages(messages),
    }),
    [api],
  );
  const channel = useChannelStore((s) => selectChannel(s, channelId));
  const messages = useChannelStore((s) => selectMessages(s, channelId));

  const [activeTab, setActiveTab] = useState<ChannelTab>("messages");
  const [hasMore, setHasMore] = useState(true);
  const [isLoadingOlder, setLoadingOlder] = useState(false);
  const [initialLoading, setInitialLoading] = useState(true);
  const [lastReadMessageId, setLastReadMessageId] = useState<Id | null>(null);
  const [eventsSeq, setEventsSeq] = useState<number | null>(null);
  const [atBottom, setAtBottom] = useState(false);
  const [editingMessageId, setEditingMessageId] = useState<Id | null>(null);
  const [focusTick, setFocusTick] = useState(0);
  const lastMarked = useRef<Id | null>(null);
  const loadingOlder = useRef(false);

  // Opening: reset, claim the active channel, fetch the snapshot.
  useEffect(() => {
    if (!channelId) return;
    let current = true;
    setActiveTab("messages");
    lastMarked.current = null;
    setInitialLoading(true);
    setLastReadMessageId(null);
    setEventsSeq(null);
    setAtBottom(false);
    channelStore.getState().setActiveChannel(channelId);
    void loadSnapshot(deps, channelId).then((result) => {
      if (!current) return;
      if (result) {
        setHasMore(result.hasMore);
        setLastReadMessageId(result.lastReadMessageId);
        setEventsSeq(result.eventsSeq);
      }
      setInitialLoading(false);
    });
    return () => {
      current = false;
      if (channelStore.getState().activeChannelId === channelId) {
        channelStore.getState().setActiveChannel(null);
      }
    };
  }, [channelId, deps]);

  const reload = useCallback(() => {
    if (!channelId) return;
    void reloadNewest(deps, channelId).then((more) => {
      if (more !== null && channelStore.getState().activeChannelId === channelId) setHasMore(more);
    });
  }, [channelId, deps]);

  useChannelStream({ channelId, currentUserId, startingSequence: eventsSeq, onReset: reload });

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

  const onLoadMore = useCallback(() => {
    if (!channelId || loadingOlder.current || !hasMore || messages.length === 0) return;
    loadingOlder.current = true;
    setLoadingOlder(true);
    void loadOlder(deps, channelId).then((more) => {
      loadingOlder.current = false;
      setLoadingOlder(false);
      if (more !== null) setHasMore(more);
    });
  }, [channelId, deps, hasMore, messages.length]);

  const isMissionChannel = channel?.channelType === "mission";
  const checkMarkRead = useCallback(() => {
    if (!channelId) return;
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
    markRead(deps, channelId, due);
  }, [channelId, messages, isMissionChannel, atBottom, activeTab, deps]);

  useEffect(checkMarkRead, [checkMarkRead, focusTick]);

  return {
    channel,
    messages,
    activeTab,
    setActiveTab,
    hasMore,
    isLoadingOlder,
    initialLoading,
    lastReadMessageId,
    editingMessageId,
    setEditingMessageId,
    onLoadMore,
    onScrollToBottom: checkMarkRead,
    onAtBottomChange: setAtBottom,
  };
}

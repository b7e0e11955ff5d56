import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { Message } from "../../api/types";
import { translate } from "../../i18n";
import type { BlockInteraction } from "../blocks/BlockList";
import { MessageItem } from "./MessageItem";
import {
  advanceNewcomers,
  dayLabelKind,
  formatDayDate,
  messageRows,
  newcomerWatchOf,
} from "./messageRows";

const AT_BOTTOM_PX = 50;

export interface MessageListProps {
  messages: readonly Message[];
  hasMore: boolean;
  isLoadingMore: boolean;
  onLoadMore: () => void;
  currentUserId: string;
  lastReadMessageId: string | null;
  onReact?: (messageId: string, emoji: string) => void;
  onInteraction?: BlockInteraction;
  onRetrySend?: (messageId: string) => void;
  onDiscardSend?: (messageId: string) => void;
  onScrollToBottom?: () => void;
  onAtBottomChange?: (atBottom: boolean) => void;
}

/** The loaded window of a channel, oldest at the top, pinned to the newest while at the bottom. */
export function MessageList(props: MessageListProps) {
  const { messages, hasMore, isLoadingMore, onLoadMore, lastReadMessageId } = props;
  const scroller = useRef<HTMLDivElement>(null);
  const end = useRef<HTMLDivElement>(null);
  const topRow = useRef<HTMLDivElement>(null);
  const divider = useRef<HTMLDivElement>(null);
  const atBottom = useRef(true);
  const reachedBottom = useRef(false);
  const previousCount = useRef(messages.length);
  const [newcomers, setNewcomers] = useState(0);
  const [showNewcomers, setShowNewcomers] = useState(false);
  const watch = useRef(newcomerWatchOf(messages, props.currentUserId));
  const rows = useMemo(
    () => messageRows(messages, lastReadMessageId),
    [messages, lastReadMessageId],
  );
  const callbacks = useRef(props);
  useEffect(() => {
    callbacks.current = props;
  });

  const measure = () => {
    const view = scroller.current;
    if (!view) return;
    const now = view.scrollHeight - view.scrollTop - view.clientHeight < AT_BOTTOM_PX;
    if (now !== atBottom.current) {
      atBottom.current = now;
      setShowNewcomers(!now);
      callbacks.current.onAtBottomChange?.(now);
    }
    if (now) setNewcomers(0);
    if (now && !reachedBottom.current) {
      reachedBottom.current = true;
      callbacks.current.onScrollToBottom?.();
    }
  };

  // First appearance: the divider if any, otherwise the end; then report where the view stands.
  useEffect(() => {
    const first = requestAnimationFrame(() => {
      (divider.current ?? end.current)?.scrollIntoView?.({ block: "center" });
      requestAnimationFrame(() => {
        const view = scroller.current;
        if (!view) return;
        atBottom.current = view.scrollHeight - view.scrollTop - view.clientHeight < AT_BOTTOM_PX;
        setShowNewcomers(!atBottom.current);
        callbacks.current.onAtBottomChange?.(atBottom.current);
        measure();
      });
    });
    return () => cancelAnimationFrame(first);
  }, []);

  useLayoutEffect(() => {
    const advanced = advanceNewcomers(watch.current, messages, callbacks.current.currentUserId);
    if (messages.length > previousCount.current && atBottom.current) {
      end.current?.scrollIntoView?.({ behavior: "smooth", block: "end" });
    } else if (!atBottom.current && previousCount.current > 0 && advanced.count > 0) {
      setNewcomers((count) => count + advanced.count);
    }
    watch.current = advanced.watch;
    previousCount.current = messages.length;
  }, [messages]);

  // Older pages as soon as the top row shows; renewed so a still-visible row asks again.
  useEffect(() => {
    const row = topRow.current;
    if (!hasMore || isLoadingMore || !row || typeof IntersectionObserver === "undefined") return;
    const watch = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) onLoadMore();
      },
      { root: scroller.current, threshold: 0.1 },
    );
    watch.observe(row);
    return () => watch.disconnect();
  }, [hasMore, isLoadingMore, onLoadMore]);

  if (messages.length === 0) {
    return (
      <div className="flex flex-1 items-center justify-center text-sm text-slate-400">
        {translate("common.noMessages", {
          defaultValue: "Aucun message. Démarrez la conversation !",
        })}
      </div>
    );
  }

  const today = new Date();
  return (
    <div className="relative flex min-h-0 flex-1 flex-col">
      {newcomers > 0 && showNewcomers ? (
        <button
          type="button"
          className="absolute bottom-3 left-1/2 z-10 -translate-x-1/2 rounded-full bg-indigo-600 px-3 py-1 text-xs font-medium text-white shadow"
          onClick={() => end.current?.scrollIntoView?.({ behavior: "smooth", block: "end" })}
        >
          {`↓ ${newcomers} ${translate("common.unreadPage.newMessages", { defaultValue: "nouveaux messages" })}`}
        </button>
      ) : null}
      <div
        ref={scroller}
        onScroll={measure}
        className="flex min-h-0 flex-1 flex-col overflow-y-auto pb-2"
        data-testid="message-list"
      >
        {hasMore ? (
          <div ref={topRow} className="flex justify-center py-2">
            {isLoadingMore ? (
              <span
                role="status"
                className="h-4 w-4 animate-spin rounded-full border-2 border-slate-300 border-t-indigo-500"
              />
            ) : (
              <button type="button" className="text-xs text-indigo-600" onClick={onLoadMore}>
                {translate("common.loadMore", { defaultValue: "Charger les messages précédents" })}
              </button>
            )}
          </div>
        ) : (
          <p className="py-2 text-center text-xs text-slate-400">
            {translate("common.startOfChannel", { defaultValue: "Début du canal" })}
          </p>
        )}
        <div className="flex-1" />
        {rows.map((row) => {
          if (row.kind === "day") {
            const kind = dayLabelKind(row.date, today);
            const label =
              kind === "today"
                ? translate("common.today", { defaultValue: "Aujourd'hui" })
                : kind === "yesterday"
                  ? translate("common.yesterday", { defaultValue: "Hier" })
                  : formatDayDate(row.date, today);
            return (
              <div key={row.key} className="my-2 flex items-center gap-3 px-5" role="separator">
                <span className="h-px flex-1 bg-slate-200" />
                <span className="text-xs font-medium text-slate-500">{label}</span>
                <span className="h-px flex-1 bg-slate-200" />
              </div>
            );
          }
          if (row.kind === "divider") {
            return (
              <div key={row.key} ref={divider} className="my-2 flex items-center gap-3 px-5">
                <span className="h-px flex-1 bg-indigo-400" />
                <span className="text-xs font-semibold text-indigo-600">
                  {translate("common.newMessages", { defaultValue: "Nouveaux messages" })}
                </span>
                <span className="h-px flex-1 bg-indigo-400" />
              </div>
            );
          }
          return (
            <MessageItem
              key={row.key}
              message={row.message}
              isGrouped={row.isGrouped}
              currentUserId={props.currentUserId}
              onReact={props.onReact}
              onInteraction={props.onInteraction}
              onRetrySend={props.onRetrySend}
              onDiscardSend={props.onDiscardSend}
            />
          );
        })}
        <div ref={end} aria-hidden="true" />
      </div>
    </div>
  );
}

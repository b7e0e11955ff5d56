import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { Virtuoso, type VirtuosoHandle } from "react-virtuoso";
import type { Message } from "../../api/types";
import { formatDayLabel } from "../../common/dateTime";
import { translate } from "../../i18n";
import { MessageItem, type MessageActions } from "../message/MessageItem";
import { followEnd, type FollowEnd } from "./followEnd";
import { NewcomerWatch, RowModel, type MessageRow } from "./messageRows";

const AT_BOTTOM_PX = 50;
/** Far below any index the list can reach by prepending: Virtuoso keeps indices positive. */
const FIRST_INDEX_BASE = 1_000_000_000;
/** Frames during which a prepend keeps the reader's row in place while heights settle. */
const ANCHOR_FRAMES = 12;
/** After a prepend the reader's row is held for at least this long, and at most the second. */
const ANCHOR_MIN_MS = 600;
const ANCHOR_MAX_MS = 2500;

interface ReadingAnchor {
  id: string;
  top: number;
}

/** The first message row whose top is inside the view, and where it stands on screen. */
function readingAnchorIn(view: HTMLElement | null): ReadingAnchor | null {
  if (!view) return null;
  const top = view.getBoundingClientRect().top;
  for (const row of view.querySelectorAll<HTMLElement>("[data-message-id]")) {
    const rowTop = row.getBoundingClientRect().top;
    if (rowTop >= top) return { id: row.dataset.messageId ?? "", top: rowTop };
  }
  return null;
}

export interface MessageListProps extends MessageActions {
  messages: readonly Message[];
  hasMore: boolean;
  isLoadingMore: boolean;
  onLoadMore: () => void;
  currentUserId: string;
  lastReadMessageId: string | null;
  onScrollToBottom?: () => void;
  onAtBottomChange?: (atBottom: boolean) => void;
  editingMessageId?: string | null;
  onEditingChange?: (messageId: string | null) => void;
  /** Shown instead of the "start of the channel" line when nothing older exists (threads). */
  startLabel?: string;
  /** A message to bring into view and highlight (search results, activity entries). */
  targetMessageId?: string | null;
  /** Called once the target is shown, or given up on because it is not in the history. */
  onTargetDone?: () => void;
}

/** Older pages loaded at most while looking for a target message before giving up. */
const TARGET_PAGE_LIMIT = 20;
const HIGHLIGHT_MS = 3000;

interface ListContext {
  hasMore: boolean;
  isLoadingMore: boolean;
  onLoadMore: () => void;
  startLabel: string;
}

function TopRow({ context }: { context?: ListContext }) {
  if (!context) return null;
  if (!context.hasMore) {
    return <p className="py-2 text-center text-xs text-slate-400">{context.startLabel}</p>;
  }
  return (
    <div className="flex justify-center py-2" data-testid="list-top-row">
      {context.isLoadingMore ? (
        <span
          role="status"
          aria-label="…"
          className="h-4 w-4 animate-spin rounded-full border-2 border-slate-300 border-t-indigo-500"
        />
      ) : (
        <button type="button" className="text-xs text-indigo-600" onClick={context.onLoadMore}>
          {translate("common.loadMore", { defaultValue: "Charger les messages précédents" })}
        </button>
      )}
    </div>
  );
}

// Room under the newest row so that neither it nor its reactions touch the composer edge.
function BottomGap() {
  return <div className="h-3" aria-hidden="true" />;
}

const COMPONENTS = { Header: TopRow, Footer: BottomGap };

/**
 * The loaded window of a channel, oldest at the top. Only the rows near the view are in the DOM;
 * older pages are prepended without moving what the reader sees, and the view follows the newest
 * message while it sits at the bottom.
 */
export function MessageList(props: MessageListProps) {
  const { messages, hasMore, isLoadingMore, onLoadMore, lastReadMessageId } = props;
  const virtuoso = useRef<VirtuosoHandle>(null);
  const scroller = useRef<HTMLElement | null>(null);
  const atBottom = useRef(true);
  const reachedBottom = useRef(false);
  const [openedAt] = useState(() => Date.now());
  const [newcomers, setNewcomers] = useState(0);
  const [showNewcomers, setShowNewcomers] = useState(false);
  const watch = useRef<NewcomerWatch | null>(null);
  watch.current ??= new NewcomerWatch(messages, props.currentUserId);
  // The rows are kept up to date in place (a live message costs a few rows, not a rebuild);
  // `rowsVersion` is what tells the effects below that they changed.
  const rowModel = useRef<RowModel | null>(null);
  if (
    rowModel.current?.lastReadMessageId !== lastReadMessageId ||
    rowModel.current.currentUserId !== props.currentUserId
  ) {
    rowModel.current = new RowModel(lastReadMessageId, props.currentUserId);
  }
  const model = rowModel.current;
  model.sync(messages);
  const rows = model.rows;
  const rowsVersion = `${model.version}:${lastReadMessageId ?? ""}`;
  // Rows that appear above the first held one move the first index down by as many, which is
  // how Virtuoso keeps the reader's row still while an older page lands.
  const firstItemIndex = useRef(FIRST_INDEX_BASE);
  const counted = useRef<{ model: RowModel; version: number } | null>(null);
  const readingAnchor = useRef<ReadingAnchor | null>(null);
  if (counted.current?.model !== model || counted.current.version !== model.version) {
    counted.current = { model, version: model.version };
    if (model.addedBefore > 0) {
      firstItemIndex.current -= model.addedBefore;
      // The DOM still shows the old rows here: note where the reader's row stands.
      readingAnchor.current = readingAnchorIn(scroller.current);
    }
  }
  const opensAtEnd = useRef(model.dividerIndex < 0);
  const follow = useRef<FollowEnd | null>(null);
  const callbacks = useRef(props);
  useEffect(() => {
    callbacks.current = props;
  });

  // A target message: page back until it is held, bring it to the middle and light it up briefly.
  const [highlightedId, setHighlightedId] = useState<string | null>(null);
  const targetPages = useRef(0);
  const { targetMessageId } = props;
  useEffect(() => {
    if (!targetMessageId) return;
    const index = (rowModel.current?.rows ?? []).findIndex(
      (row) => row.kind === "message" && row.message.id === targetMessageId,
    );
    if (index < 0) {
      if (hasMore && targetPages.current < TARGET_PAGE_LIMIT) {
        if (!isLoadingMore) {
          targetPages.current += 1;
          onLoadMore();
        }
        return;
      }
      targetPages.current = 0;
      callbacks.current.onTargetDone?.();
      return;
    }
    targetPages.current = 0;
    follow.current?.setFollowing(false);
    follow.current?.allowJump();
    virtuoso.current?.scrollToIndex({ index, align: "center" });
    setHighlightedId(targetMessageId);
    callbacks.current.onTargetDone?.();
  }, [targetMessageId, rowsVersion, hasMore, isLoadingMore, onLoadMore]);
  useEffect(() => {
    if (!highlightedId) return;
    const timer = setTimeout(() => setHighlightedId(null), HIGHLIGHT_MS);
    return () => clearTimeout(timer);
  }, [highlightedId]);

  const onAtBottom = useCallback((now: boolean) => {
    if (now !== atBottom.current) {
      atBottom.current = now;
      setShowNewcomers(!now);
      callbacks.current.onAtBottomChange?.(now);
    }
    if (now) {
      setNewcomers(0);
      if (!reachedBottom.current) {
        reachedBottom.current = true;
        callbacks.current.onScrollToBottom?.();
      }
    }
  }, []);

  // First appearance: rows are placed from estimated heights, so without a divider to show the
  // view is held at the end while the real heights come in (until the reader moves it: see
  // followEnd); then it reports where it stands.
  useEffect(() => {
    let frames = 0;
    let handle = 0;
    const settle = () => {
      const view = scroller.current;
      frames += 1;
      if (view && follow.current?.following && frames < ANCHOR_FRAMES) {
        view.scrollTop = view.scrollHeight;
        handle = requestAnimationFrame(settle);
        return;
      }
      if (!view) return;
      const now = view.scrollHeight - view.scrollTop - view.clientHeight < AT_BOTTOM_PX;
      atBottom.current = !now;
      onAtBottom(now);
    };
    handle = requestAnimationFrame(settle);
    return () => cancelAnimationFrame(handle);
  }, [onAtBottom]);

  useLayoutEffect(() => {
    const arrived = watch.current?.advance(messages) ?? 0;
    if (!atBottom.current && arrived > 0) setNewcomers((count) => count + arrived);
  }, [messages]);

  // This engine has no scroll anchoring and the virtualiser places the new rows from estimated
  // heights: for a few frames after a prepend, put the reader's row back where it stood. A live
  // message meanwhile does not end the correction; a newer prepend starts a new one.
  const correction = useRef<(() => void) | null>(null);
  useLayoutEffect(() => {
    const anchor = readingAnchor.current;
    const view = scroller.current;
    if (!anchor || !view) return;
    readingAnchor.current = null;
    correction.current?.();
    // Row heights arrive over several frames (more on a busy machine): keep correcting until the
    // row has stood still for a while, never longer than a bound, and never against the reader.
    const started = performance.now();
    let stillFrames = 0;
    let handle = 0;
    const intents = ["wheel", "touchstart", "keydown", "pointerdown"] as const;
    const stop = () => {
      cancelAnimationFrame(handle);
      for (const intent of intents) view.removeEventListener(intent, stop);
      if (correction.current === stop) correction.current = null;
    };
    const correct = () => {
      const row = view.querySelector<HTMLElement>(`[data-message-id="${CSS.escape(anchor.id)}"]`);
      if (row) {
        const drift = row.getBoundingClientRect().top - anchor.top;
        if (Math.abs(drift) >= 1) {
          view.scrollTop += drift;
          stillFrames = 0;
        } else {
          stillFrames += 1;
        }
      }
      const elapsed = performance.now() - started;
      const settled = elapsed >= ANCHOR_MIN_MS && stillFrames >= ANCHOR_FRAMES;
      if (!settled && elapsed < ANCHOR_MAX_MS) handle = requestAnimationFrame(correct);
      else stop();
    };
    for (const intent of intents) view.addEventListener(intent, stop, { passive: true });
    correction.current = stop;
    correct();
  }, [rowsVersion]);
  useEffect(() => () => correction.current?.(), []);

  // The list follows its end while the reader does (see followEnd): attached with the scroller.
  const attachScroller = useCallback((element: HTMLElement | Window | null) => {
    const view = element instanceof HTMLElement ? element : null;
    if (scroller.current === view) return;
    follow.current?.stop();
    follow.current = view ? followEnd(view, AT_BOTTOM_PX, opensAtEnd.current) : null;
    scroller.current = view;
  }, []);
  useLayoutEffect(() => {
    follow.current?.watchContent(
      scroller.current?.querySelector("[data-testid=virtuoso-item-list]") ?? null,
    );
  });
  useEffect(() => () => follow.current?.stop(), []);

  const [initialIndex] = useState(() =>
    model.dividerIndex >= 0
      ? { index: model.dividerIndex, align: "center" as const }
      : { index: Math.max(0, rows.length - 1), align: "end" as const },
  );
  const context = useMemo<ListContext>(
    () => ({
      hasMore,
      isLoadingMore,
      onLoadMore,
      startLabel:
        props.startLabel ?? translate("common.startOfChannel", { defaultValue: "Début du canal" }),
    }),
    [hasMore, isLoadingMore, onLoadMore, props.startLabel],
  );
  const today = new Date();

  const rowAt = (index: number): MessageRow | undefined => rows[index - firstItemIndex.current];
  const renderRow = (row: MessageRow | undefined) => {
    if (!row) return null;
    if (row.kind === "day") {
      return (
        <div className="flex items-center gap-3 px-5 py-2" role="separator">
          <span className="h-px flex-1 bg-slate-200" />
          <span className="text-xs font-medium text-slate-500">
            {formatDayLabel(row.date, today)}
          </span>
          <span className="h-px flex-1 bg-slate-200" />
        </div>
      );
    }
    if (row.kind === "divider") {
      return (
        <div className="flex items-center gap-3 px-5 py-2" data-testid="new-messages-divider">
          <span className="h-px flex-1 bg-indigo-400" />
          <span className="text-xs font-semibold text-indigo-600">
            {translate("common.newMessages", { defaultValue: "Nouveaux messages" })}
          </span>
          <span className="h-px flex-1 bg-indigo-400" />
        </div>
      );
    }
    const message = row.message;
    const item = (
      <MessageItem
        message={message}
        isGrouped={row.isGrouped}
        currentUserId={props.currentUserId}
        fadeIn={!row.followsClosely && Date.parse(message.createdAt) > openedAt}
        isEditing={
          props.onEditingChange && props.editingMessageId !== undefined
            ? props.editingMessageId === message.id
            : undefined
        }
        onEditingChange={props.onEditingChange}
        onReply={props.onReply}
        onReact={props.onReact}
        onEdit={props.onEdit}
        onDelete={props.onDelete}
        onThreadClick={props.onThreadClick}
        onPin={props.onPin}
        onInteraction={props.onInteraction}
        onRetrySend={props.onRetrySend}
        onDiscardSend={props.onDiscardSend}
      />
    );
    if (message.id !== highlightedId) return item;
    return (
      <div
        className="bg-amber-50 ring-2 ring-amber-300 transition-colors ring-inset"
        data-testid="highlighted-message"
      >
        {item}
      </div>
    );
  };

  if (messages.length === 0) {
    return (
      <div className="flex flex-1 items-center justify-center text-sm text-slate-400">
        {translate("common.noMessages", {
          defaultValue: "Aucun message. Démarrez la conversation !",
        })}
      </div>
    );
  }

  return (
    <div className="relative flex min-h-0 flex-1 flex-col" data-testid="message-list">
      {newcomers > 0 && showNewcomers ? (
        <button
          type="button"
          className="absolute bottom-3 left-1/2 z-10 -translate-x-1/2 rounded-full bg-indigo-600 px-3 py-1 text-xs font-medium text-white shadow"
          onClick={() => {
            // The reader asks for the end: followed from now on, so rows measured taller than
            // estimated on the way cannot leave the smooth scroll short of it.
            follow.current?.setFollowing(true);
            follow.current?.allowJump();
            virtuoso.current?.scrollToIndex({ index: "LAST", align: "end", behavior: "smooth" });
          }}
        >
          {`↓ ${newcomers} ${translate("common.unreadPage.newMessages", { defaultValue: "nouveaux messages" })}`}
        </button>
      ) : null}
      <Virtuoso
        ref={virtuoso}
        className="min-h-0 flex-1"
        scrollerRef={attachScroller}
        totalCount={rows.length}
        context={context}
        components={COMPONENTS}
        firstItemIndex={firstItemIndex.current}
        initialTopMostItemIndex={initialIndex}
        computeItemKey={(index) => rowAt(index)?.key ?? index}
        itemContent={(index) => renderRow(rowAt(index))}
        alignToBottom
        atBottomThreshold={AT_BOTTOM_PX}
        atBottomStateChange={onAtBottom}
        followOutput={() => (follow.current?.following ? "auto" : false)}
        startReached={() => {
          if (context.hasMore && !context.isLoadingMore) context.onLoadMore();
        }}
        increaseViewportBy={{ top: 600, bottom: 300 }}
      />
    </div>
  );
}

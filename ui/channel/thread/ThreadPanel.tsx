import type { Message } from "../../api/types";
import { CloseButton } from "../../common/CloseButton";
import { translate } from "../../i18n";
import type { ThreadController } from "../page/useChannelPage";
import { Composer } from "../composer/Composer";
import { MessageItem, type MessageActions } from "../message/MessageItem";
import { isGroupedWith } from "../list/messageRows";

/** A message and its replies at the right of the page, with a reply box of its own. */
export function ThreadPanel({
  channelId,
  thread,
  currentUserId,
  actions,
  onClose,
}: {
  channelId: string;
  thread: ThreadController;
  currentUserId: string;
  /** The channel's own message actions, for the parent and the stored replies. */
  actions: MessageActions;
  onClose: () => void;
}) {
  const { parent, replies } = thread;
  const count = replies.filter((reply) => !reply.sendStatus).length;
  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="thread-panel">
      <div className="flex h-12 shrink-0 items-center justify-between border-b border-slate-200 px-4">
        <h3 className="font-semibold text-slate-900">
          {translate("common.thread", { defaultValue: "Fil de discussion" })}
        </h3>
        <CloseButton onClick={onClose} />
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto pb-3">
        {parent ? (
          <MessageItem
            message={parent}
            isGrouped={false}
            currentUserId={currentUserId}
            onReact={actions.onReact}
            onPin={actions.onPin}
            onInteraction={actions.onInteraction}
          />
        ) : null}
        <div className="my-2 flex items-center gap-3 px-4" role="separator">
          <span className="text-xs text-slate-500">
            {count === 1
              ? translate("common.reply", { defaultValue: "1 réponse" })
              : translate("common.replies", { count, defaultValue: `${count} réponses` })}
          </span>
          <span className="h-px flex-1 bg-slate-200" />
        </div>
        {thread.loading ? (
          <span
            role="status"
            aria-label="…"
            className="mx-auto block h-4 w-4 animate-spin rounded-full border-2 border-slate-300 border-t-indigo-500"
          />
        ) : thread.failed ? (
          <p className="px-4 text-xs text-slate-500">
            {translate("common.loadFailed", { defaultValue: "Chargement impossible." })}{" "}
            <button type="button" className="text-indigo-600 underline" onClick={thread.reload}>
              {translate("common.retrySend", { defaultValue: "Réessayer" })}
            </button>
          </p>
        ) : null}
        {replies.map((reply: Message, index) => (
          <MessageItem
            key={reply.id}
            message={reply}
            isGrouped={isGroupedWith(reply, replies[index - 1])}
            currentUserId={currentUserId}
            onReact={actions.onReact}
            onEdit={actions.onEdit}
            onDelete={actions.onDelete}
            onRetrySend={thread.retryReply}
            onDiscardSend={thread.discardReply}
          />
        ))}
      </div>
      <div className="shrink-0 border-t border-slate-100">
        <Composer
          key={thread.parentId}
          channelId={channelId}
          parentId={thread.parentId}
          onSend={(text, attachmentIds) => void thread.sendReply(text, attachmentIds)}
        />
      </div>
    </div>
  );
}

import { memo, useCallback, useState } from "react";
import { MessageSquare, Pin } from "lucide-react";
import type { Message } from "../../api/types";
import { isAgentSender, messageVisibleTo } from "../../api/records";
import { ActorAvatar } from "../../common/ActorAvatar";
import { formatTime } from "../../common/dateTime";
import { PresenceDot, type PresenceState } from "../../common/PresenceDot";
import { useOwnPresence } from "../../common/ownPresence";
import { translate } from "../../i18n";
import { badgeStatusOf, usePresenceStore } from "../../realtime/presenceStore";
import { MessageContent } from "../MessageContent";
import { BlockList, type BlockInteraction } from "../blocks/BlockList";
import { BotCard } from "../blocks/BotCard";
import { InlineMessageEditor } from "../editor";
import { isTemporaryId } from "../page/writePath";
import { AttachmentPreview } from "./AttachmentPreview";
import { AttachmentTile } from "./AttachmentTile";
import type { PreviewedFile } from "./attachmentView";
import { MessageToolbar } from "./MessageToolbar";
import { ProfilePopover, type ProfileAnchor } from "./ProfilePopover";

export interface MessageActions {
  onReply?: (messageId: string) => void;
  onReact?: (messageId: string, emoji: string) => void;
  onEdit?: (messageId: string, text: string) => void;
  onDelete?: (messageId: string) => void;
  onThreadClick?: (messageId: string) => void;
  onPin?: (messageId: string, pinnedNow: boolean) => void;
  onInteraction?: BlockInteraction;
  onRetrySend?: (messageId: string) => void;
  onDiscardSend?: (messageId: string) => void;
}

export interface MessageItemProps extends MessageActions {
  message: Message;
  isGrouped: boolean;
  currentUserId: string;
  /** Whether this message is the one under edit, when the page owns the edit state. */
  isEditing?: boolean;
  /** Arrived while the list was open: the row fades in. */
  fadeIn?: boolean;
  onEditingChange?: (messageId: string | null) => void;
}

// A 0.14 s fade with a 3 px rise, from the row's first style; none under reduced motion.
const FADE_IN =
  "motion-safe:transition-[opacity,translate] motion-safe:duration-[140ms] motion-safe:starting:translate-y-[3px] motion-safe:starting:opacity-0";

/** One message of a list; a pure view of its inputs. */
export const MessageItem = memo(function MessageItem(props: MessageItemProps) {
  if (props.message.messageType === "system") return <SystemLine {...props} />;
  return <UserMessage {...props} />;
});

function SystemLine({ message, currentUserId, onInteraction }: MessageItemProps) {
  if (message.deletedAt) return null;
  if (message.blocks && message.blocks.length > 0) {
    return (
      <div className="message-row py-1" data-testid="bot-card" data-message-id={message.id}>
        <BotCard createdAt={message.createdAt} visibleTo={messageVisibleTo(message)}>
          <BlockList
            blocks={message.blocks}
            messageId={message.id}
            currentUserId={currentUserId}
            onInteraction={onInteraction}
          />
        </BotCard>
      </div>
    );
  }
  return (
    <p className="px-5 py-1 text-center text-xs text-slate-400 italic" data-testid="system-line">
      {message.content}
    </p>
  );
}

function SenderPresence({ message, agent }: { message: Message; agent: boolean }) {
  const state = usePresenceStore((s) =>
    agent ? "agent" : badgeStatusOf(s, message.senderId, message.senderType),
  );
  return <SenderDot state={state} />;
}

/** On the user's own messages: their own presence, which knows when the connection is down. */
function OwnSenderPresence() {
  return <SenderDot state={useOwnPresence()} />;
}

function SenderDot({ state }: { state: PresenceState }) {
  return (
    <PresenceDot
      state={state}
      size="md"
      className="absolute -right-0.5 -bottom-0.5 ring-2 ring-white"
    />
  );
}

function UserMessage(props: MessageItemProps) {
  const { message, isGrouped, currentUserId } = props;
  const agent = isAgentSender(message);
  const own = message.senderId === currentUserId;
  const deleted = Boolean(message.deletedAt);
  const [ownEditing, setOwnEditing] = useState(false);
  const [preview, setPreview] = useState<PreviewedFile | null>(null);
  const [anchor, setAnchor] = useState<ProfileAnchor | null>(null);
  const pageOwnsEdit = props.onEditingChange !== undefined && props.isEditing !== undefined;
  const editing = pageOwnsEdit ? Boolean(props.isEditing) : ownEditing;
  const setEditing = (on: boolean) => {
    if (pageOwnsEdit) props.onEditingChange?.(on ? message.id : null);
    else setOwnEditing(on);
  };
  const closePreview = useCallback(() => setPreview(null), []);
  const showBlocks =
    !deleted && (message.blocks?.length ?? 0) > 0 && message.metadata?.type !== "project_plan";
  const time = formatTime(message.createdAt);
  const { onReact, onReply, onPin, onEdit, onDelete, onThreadClick } = props;
  const replies = message.threadRepliesCount ?? 0;
  // The server's copy of the user's own send takes the place of the optimistic row, which has
  // already faded in: fading again would blink the message out and back.
  const fadeIn = props.fadeIn && !(own && message.clientId && !isTemporaryId(message.id));

  return (
    <div
      className={`group message-row relative flex gap-2 px-5 hover:bg-slate-50 ${isGrouped ? "py-px" : "pt-2.5"} ${fadeIn ? FADE_IN : ""}`}
      data-testid="message-item"
      data-message-id={message.id}
      data-send-status={message.sendStatus ?? undefined}
    >
      <div className="w-9 shrink-0">
        {isGrouped ? (
          <span className="invisible block pt-1 text-[10px] text-slate-400 tabular-nums group-hover:visible">
            {time}
          </span>
        ) : (
          <button
            type="button"
            className="relative block rounded-lg"
            data-testid="sender-avatar"
            aria-label={message.senderName}
            onClick={(event) => {
              const box = event.currentTarget.getBoundingClientRect();
              setAnchor({ top: box.top, right: box.right });
            }}
          >
            <ActorAvatar
              name={message.senderName}
              actorId={message.senderId}
              avatarUrl={message.senderAvatarUrl}
              actorType={message.senderActorType}
              avatarColor={message.senderAvatarColor}
              defaultToAgent={agent}
              className="h-9 w-9 rounded-lg"
            />
            {own && !agent ? (
              <OwnSenderPresence />
            ) : (
              <SenderPresence message={message} agent={agent} />
            )}
          </button>
        )}
      </div>
      <div className="min-w-0 flex-1">
        {isGrouped ? null : (
          <div className="flex items-baseline gap-2">
            <span className={`font-semibold ${agent ? "text-indigo-600" : "text-slate-900"}`}>
              {message.senderName}
            </span>
            <span className="text-xs text-slate-400 tabular-nums">{time}</span>
            {message.editedAt ? (
              <span className="text-xs text-slate-400">
                ({translate("common.edited", { defaultValue: "modifié" })})
              </span>
            ) : null}
          </div>
        )}
        {message.pinned ? (
          <p className="flex items-center gap-1 text-xs text-amber-600">
            <Pin className="h-3 w-3" aria-hidden="true" />
            {translate("common.pinned", { defaultValue: "a épinglé un message" })}
          </p>
        ) : null}
        {editing ? (
          <InlineMessageEditor
            channelId={message.channelId}
            content={message.content}
            onSave={(text) => {
              if (text !== message.content) onEdit?.(message.id, text);
              setEditing(false);
            }}
            onCancel={() => setEditing(false)}
          />
        ) : message.content || deleted ? (
          <div
            className={`text-sm leading-relaxed ${agent ? "text-slate-800" : "text-slate-700"} ${message.sendStatus === "pending" ? "opacity-60" : ""}`}
          >
            <MessageContent content={message.content} isDeleted={deleted} />
          </div>
        ) : null}
        {message.sendStatus === "failed" ? (
          <p className="flex gap-1 text-xs text-red-600" data-testid="send-failed">
            <span>{translate("common.sendFailed", { defaultValue: "Échec de l'envoi" })}</span>
            <button
              type="button"
              className="underline"
              onClick={() => props.onRetrySend?.(message.id)}
            >
              {translate("common.retrySend", { defaultValue: "Réessayer" })}
            </button>
            ·
            <button
              type="button"
              className="underline"
              onClick={() => props.onDiscardSend?.(message.id)}
            >
              {translate("common.discardSend", { defaultValue: "Supprimer" })}
            </button>
          </p>
        ) : null}
        {showBlocks ? (
          <BlockList
            blocks={message.blocks}
            messageId={message.id}
            currentUserId={currentUserId}
            onInteraction={props.onInteraction}
          />
        ) : null}
        {message.attachments.length > 0 ? (
          <div className="mt-1 flex flex-wrap gap-2">
            {message.attachments.map((attachment) => (
              <AttachmentTile key={attachment.id} attachment={attachment} onOpen={setPreview} />
            ))}
          </div>
        ) : null}
        {message.reactions.length > 0 ? (
          <div className="mt-1 flex flex-wrap gap-1">
            {message.reactions.map((reaction) => {
              const mine = Boolean(reaction.actorIds?.includes(currentUserId));
              return (
                <button
                  key={reaction.emoji}
                  type="button"
                  aria-pressed={mine}
                  data-testid="reaction-pill"
                  className={`rounded-full border px-2 text-xs ${mine ? "border-indigo-300 bg-indigo-50 text-indigo-700" : "border-slate-200 bg-slate-50 text-slate-600"}`}
                  onClick={() => onReact?.(message.id, reaction.emoji)}
                >
                  {reaction.emoji} {reaction.count}
                </button>
              );
            })}
          </div>
        ) : null}
        {replies > 0 && onThreadClick ? (
          <button
            type="button"
            data-testid="replies-button"
            className="mt-1 flex items-center gap-1 rounded px-1 text-xs font-medium text-indigo-600 hover:bg-indigo-50"
            onClick={() => onThreadClick?.(message.id)}
          >
            <MessageSquare className="h-3.5 w-3.5" aria-hidden="true" />
            {replies === 1
              ? translate("common.reply", { defaultValue: "1 réponse" })
              : translate("common.replies", {
                  count: replies,
                  defaultValue: `${replies} réponses`,
                })}
          </button>
        ) : null}
      </div>
      {deleted || editing ? null : (
        <MessageToolbar
          pinned={Boolean(message.pinned)}
          actions={{
            onReact: onReact ? (emoji) => onReact(message.id, emoji) : undefined,
            onReply: onReply ? () => onReply(message.id) : undefined,
            onPin: onPin ? () => onPin(message.id, Boolean(message.pinned)) : undefined,
            onEdit: own && onEdit ? () => setEditing(true) : undefined,
            onDelete: own && onDelete ? () => onDelete(message.id) : undefined,
          }}
        />
      )}
      {anchor ? (
        <ProfilePopover
          anchor={anchor}
          onClose={() => setAnchor(null)}
          subject={{
            id: message.senderId,
            name: message.senderName,
            avatarUrl: message.senderAvatarUrl,
            actorType: message.senderActorType,
            avatarColor: message.senderAvatarColor,
            isAgent: agent,
            isSelf: own,
          }}
        />
      ) : null}
      <AttachmentPreview file={preview} onClose={closePreview} />
    </div>
  );
}

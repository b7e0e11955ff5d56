import { memo } from "react";
import { FileText, File as FileIcon, Image as ImageIcon, Pin } from "lucide-react";
import type { Attachment, Message } from "../../api/types";
import { resolveServerUrl } from "../../api/records";
import { useOptionalApi } from "../../api/context";
import { ActorAvatar } from "../../common/ActorAvatar";
import { translate } from "../../i18n";
import { MessageContent } from "../MessageContent";
import { BlockList, type BlockInteraction } from "../blocks/BlockList";
import { BotCard } from "../blocks/BotCard";
import { formatFileSize, isAgentSender } from "./messageRows";

export interface MessageItemProps {
  message: Message;
  isGrouped: boolean;
  currentUserId: string;
  onReact?: (messageId: string, emoji: string) => void;
  onInteraction?: BlockInteraction;
  onRetrySend?: (messageId: string) => void;
  onDiscardSend?: (messageId: string) => void;
}

const timeOf = (instant: string) =>
  new Date(instant).toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" });

/** One message of the list; a pure view of its inputs. */
export const MessageItem = memo(function MessageItem(props: MessageItemProps) {
  const { message } = props;
  if (message.messageType === "system") return <SystemLine {...props} />;
  return <UserMessage {...props} />;
});

function SystemLine({ message, currentUserId, onInteraction }: MessageItemProps) {
  if (message.deletedAt) return null;
  if (message.blocks && message.blocks.length > 0) {
    const visibleTo = message.metadata?.visibleTo ?? message.metadata?.visible_to;
    return (
      <div className="px-5 py-1">
        <BotCard createdAt={message.createdAt} visibleTo={visibleTo}>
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

function UserMessage({
  message,
  isGrouped,
  currentUserId,
  onReact,
  onInteraction,
  onRetrySend,
  onDiscardSend,
}: MessageItemProps) {
  const agent = isAgentSender(message);
  const deleted = Boolean(message.deletedAt);
  const showBlocks =
    !deleted && (message.blocks?.length ?? 0) > 0 && message.metadata?.type !== "project_plan";
  return (
    <div
      className={`group message-row flex gap-2 px-5 hover:bg-slate-50 ${isGrouped ? "py-px" : "mt-1.5 pt-1"}`}
      data-testid="message-item"
      data-message-id={message.id}
    >
      <div className="w-9 shrink-0">
        {isGrouped ? (
          <span className="invisible block pt-1 text-[10px] text-slate-400 group-hover:visible">
            {timeOf(message.createdAt)}
          </span>
        ) : (
          <ActorAvatar
            name={message.senderName}
            actorId={message.senderId}
            avatarUrl={message.senderAvatarUrl}
            actorType={message.senderActorType}
            avatarColor={message.senderAvatarColor}
            defaultToAgent={agent}
            className="h-9 w-9 rounded-lg"
          />
        )}
      </div>
      <div className="min-w-0 flex-1">
        {isGrouped ? null : (
          <div className="flex items-baseline gap-2">
            <span className={`font-semibold ${agent ? "text-indigo-600" : "text-slate-900"}`}>
              {message.senderName}
            </span>
            <span className="text-xs text-slate-400">{timeOf(message.createdAt)}</span>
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
        {message.content || deleted ? (
          <div
            className={`text-sm leading-relaxed ${agent ? "text-slate-800" : "text-slate-700"} ${message.sendStatus === "pending" ? "opacity-60" : ""}`}
          >
            <MessageContent content={message.content} isDeleted={deleted} />
          </div>
        ) : null}
        {message.sendStatus === "failed" ? (
          <p className="flex gap-1 text-xs text-red-600">
            <span>{translate("common.sendFailed", { defaultValue: "Échec de l'envoi" })}</span>
            <button type="button" className="underline" onClick={() => onRetrySend?.(message.id)}>
              {translate("common.retrySend", { defaultValue: "Réessayer" })}
            </button>
            ·
            <button type="button" className="underline" onClick={() => onDiscardSend?.(message.id)}>
              {translate("common.discardSend", { defaultValue: "Supprimer" })}
            </button>
          </p>
        ) : null}
        {showBlocks ? (
          <BlockList
            blocks={message.blocks}
            messageId={message.id}
            currentUserId={currentUserId}
            onInteraction={onInteraction}
          />
        ) : null}
        {message.attachments.length > 0 ? (
          <div className="mt-1 flex flex-wrap gap-2">
            {message.attachments.map((attachment) => (
              <AttachmentTile key={attachment.id} attachment={attachment} />
            ))}
          </div>
        ) : null}
        {message.reactions.length > 0 ? (
          <div className="mt-1 flex flex-wrap gap-1">
            {message.reactions.map((reaction) => {
              const mine = reaction.actorIds?.includes(currentUserId);
              return (
                <button
                  key={reaction.emoji}
                  type="button"
                  aria-pressed={Boolean(mine)}
                  className={`rounded-full border px-2 text-xs ${mine ? "border-indigo-300 bg-indigo-50 text-indigo-700" : "border-slate-200 bg-slate-50 text-slate-600"}`}
                  onClick={() => onReact?.(message.id, reaction.emoji)}
                >
                  {reaction.emoji} {reaction.count}
                </button>
              );
            })}
          </div>
        ) : null}
      </div>
    </div>
  );
}

function AttachmentTile({ attachment }: { attachment: Attachment }) {
  const base = useOptionalApi()?.baseUrl ?? "";
  const url = attachment.url ? resolveServerUrl(attachment.url, base) : "";
  const preview = attachment.previewUrl ? resolveServerUrl(attachment.previewUrl, base) : "";
  const type = attachment.contentType ?? "";
  if (type.startsWith("image/") && url) {
    return (
      <figure className="max-w-[20rem] overflow-hidden rounded-lg border border-slate-200">
        <img
          src={preview || url}
          alt={attachment.name || "image"}
          className="max-h-[15rem] object-contain"
        />
        {attachment.name ? (
          <figcaption className="truncate px-2 py-1 text-xs text-slate-500">
            {attachment.name}
          </figcaption>
        ) : null}
      </figure>
    );
  }
  const Icon = type.startsWith("image/")
    ? ImageIcon
    : /pdf|document|text/.test(type)
      ? FileText
      : FileIcon;
  return (
    <div className="flex max-w-[20rem] items-center gap-2 rounded-lg border border-slate-200 p-2">
      {preview ? (
        <img src={preview} alt="" className="h-10 w-10 rounded object-cover" />
      ) : (
        <Icon className="h-6 w-6 text-slate-500" aria-hidden="true" />
      )}
      <span className="min-w-0">
        <span className="block truncate text-sm text-slate-800">{attachment.name || "File"}</span>
        {typeof attachment.size === "number" ? (
          <span className="text-xs text-slate-500">{formatFileSize(attachment.size)}</span>
        ) : null}
      </span>
    </div>
  );
}

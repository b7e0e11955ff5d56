import { useCallback, useMemo, useRef, useState, type DragEvent } from "react";
import { useParams, useSearchParams } from "react-router";
import { missionInfoOf, profileDisplayName } from "../../api/records";
import { translate } from "../../i18n";
import { MissionView, ProjectBar, ProjectsPanel } from "../../missions";
import { useAuthStore } from "../../state/authStore";
import { useChannelStore } from "../../state/channelStore";
import { entryOf } from "../../state/immutable";
import { Composer, type ComposerHandle } from "../composer/Composer";
import { ChannelHeader, type SidePanel } from "../header/ChannelHeader";
import { ChannelTabs } from "../header/ChannelTabs";
import { ConnectionBanner } from "../header/ConnectionBanner";
import { MessageList } from "../list/MessageList";
import type { MessageActions } from "../message/MessageItem";
import { TypingIndicator } from "../message/TypingIndicator";
import { ChannelDetailsDialog } from "../panels/ChannelDetailsDialog";
import { FilesPanel } from "../panels/FilesPanel";
import { MembersPanel } from "../panels/MembersPanel";
import { PinsPanel } from "../panels/PinsPanel";
import { ThreadPanel } from "../thread/ThreadPanel";
import { useChannelPage } from "./useChannelPage";

const carriesFiles = (event: DragEvent) => Array.from(event.dataTransfer.types).includes("Files");

/** The main region while a channel is open: header, tabs, history, composer and side panels. */
export function ChannelPage({ currentUserId }: { currentUserId: string }) {
  const { channelId } = useParams();
  // "?message=<id>" (search results, activity entries) names a message to show; the address
  // drops it once shown so a reload or a later visit opens the channel as usual.
  const [searchParams, setSearchParams] = useSearchParams();
  const targetMessageId = searchParams.get("message");
  const onTargetDone = useCallback(
    () =>
      setSearchParams(
        (params) => {
          const next = new URLSearchParams(params);
          next.delete("message");
          return next;
        },
        { replace: true },
      ),
    [setSearchParams],
  );
  const page = useChannelPage(channelId, currentUserId);
  const user = useAuthStore((s) => s.user);
  const attachmentsVersion = useChannelStore((s) =>
    channelId ? (entryOf(s.attachmentsVersion, channelId) ?? 0) : 0,
  );
  const composer = useRef<ComposerHandle>(null);
  const [dragDepth, setDragDepth] = useState(0);
  const { channel, activeTab } = page;

  const actions = useMemo<MessageActions>(
    () => ({
      onReact: (id, emoji) => void page.toggleReaction(id, emoji),
      onEdit: (id, text) => void page.editMessage(id, text),
      onDelete: (id) => void page.deleteMessage(id),
      onPin: (id, pinned) => void page.togglePin(id, pinned),
      onInteraction: (id, blockId, actionId, values) =>
        page.answerBlock(id, blockId, actionId, values),
      onRetrySend: page.retrySend,
      onDiscardSend: page.discardSend,
      onReply: page.openThread,
      onThreadClick: page.openThread,
    }),
    // The controller's actions are stable per channel; the record of actions follows them.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [
      page.toggleReaction,
      page.editMessage,
      page.deleteMessage,
      page.togglePin,
      page.answerBlock,
      page.retrySend,
      page.discardSend,
      page.openThread,
    ],
  );
  // Stable callbacks for the memoised header and composer: the page renders again for every live
  // message, they should not.
  const onEditLastMessage = useCallback(
    () => void page.editLastMessage(),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [page.editLastMessage],
  );
  const onPanelToggle = useCallback(
    (panel: SidePanel) => (panel ? page.toggleSidePanel(panel) : page.closeSidePanel()),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [page.toggleSidePanel, page.closeSidePanel],
  );
  const onLeave = useCallback(
    () => void page.leave(),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [page.leave],
  );
  const onDetailsClick = useCallback(
    () => page.setDetailsOpen(true),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [page.setDetailsOpen],
  );
  const onSend = useCallback(
    (text: string, attachmentIds?: string[]) => void page.sendMessage(text, attachmentIds),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [page.sendMessage],
  );

  if (!channelId) return null;
  // The channel record is known before its history: the page (and the composer with its draft)
  // stays in place while the history of the next channel loads.
  if (!channel) {
    return (
      <div className="flex flex-1 flex-col">
        <ConnectionBanner />
        <div className="flex flex-1 animate-pulse items-center justify-center text-slate-400">
          ...
        </div>
      </div>
    );
  }

  const mission = channel.channelType === "mission" ? missionInfoOf(channel) : undefined;
  const dropHandlers =
    activeTab === "messages"
      ? {
          onDragEnter: (event: DragEvent) => {
            if (!carriesFiles(event)) return;
            event.preventDefault();
            setDragDepth((depth) => depth + 1);
          },
          onDragOver: (event: DragEvent) => {
            if (!carriesFiles(event)) return;
            event.preventDefault();
            event.dataTransfer.dropEffect = "copy";
          },
          onDragLeave: (event: DragEvent) => {
            if (!carriesFiles(event)) return;
            setDragDepth((depth) => Math.max(0, depth - 1));
          },
          onDrop: (event: DragEvent) => {
            if (!carriesFiles(event)) return;
            event.preventDefault();
            setDragDepth(0);
            composer.current?.addFiles(Array.from(event.dataTransfer.files));
          },
        }
      : {};

  const messagesTab = (
    <div className="relative flex min-h-0 flex-1 flex-col" {...dropHandlers}>
      {page.initialLoading ? (
        <div
          className="flex flex-1 animate-pulse items-center justify-center text-slate-400"
          data-testid="history-loading"
        >
          ...
        </div>
      ) : page.loadFailed && page.messages.length === 0 ? (
        <div
          className="flex flex-1 items-center justify-center text-sm text-slate-400"
          data-testid="history-unavailable"
        >
          {translate("common.historyUnavailable", {
            defaultValue:
              "Historique indisponible pour le moment. Nouvel essai dès le retour de la connexion.",
          })}
        </div>
      ) : (
        <MessageList
          key={channelId}
          messages={page.messages}
          hasMore={page.hasMore}
          isLoadingMore={page.isLoadingOlder}
          onLoadMore={page.onLoadMore}
          currentUserId={currentUserId}
          lastReadMessageId={page.lastReadMessageId}
          onScrollToBottom={page.onScrollToBottom}
          onAtBottomChange={page.onAtBottomChange}
          editingMessageId={page.editingMessageId}
          onEditingChange={page.setEditingMessageId}
          targetMessageId={targetMessageId}
          onTargetDone={onTargetDone}
          {...actions}
        />
      )}
      <TypingIndicator channelId={channelId} currentUserId={currentUserId} />
      <ProjectBar channelId={channelId} onAction={page.onProjectAction} />
      <Composer
        ref={composer}
        channelId={channelId}
        onSend={onSend}
        onTyping={page.onTyping}
        onEditLastMessage={onEditLastMessage}
      />
      {dragDepth > 0 ? (
        <div className="pointer-events-none absolute inset-0 z-20 flex items-center justify-center border-2 border-dashed border-indigo-400 bg-indigo-50/80 text-sm font-medium text-indigo-700">
          {translate("common.dropFilesHere", {
            defaultValue: "Déposez vos fichiers pour les partager",
          })}
        </div>
      ) : null}
    </div>
  );

  const side = page.sidePanel;
  return (
    <div
      className="flex min-h-0 flex-1 flex-col"
      data-testid={page.initialLoading ? "channel-view-loading" : "channel-view"}
    >
      <ConnectionBanner />
      <ChannelHeader
        channel={channel}
        memberCount={channel.membershipsCount}
        sidePanel={side === "members" || side === "pins" ? side : null}
        onPanelToggle={onPanelToggle}
        onMuteToggle={page.setNotificationPreference}
        onFavoriteToggle={page.toggleFavorite}
        onLeave={onLeave}
        onDetailsClick={onDetailsClick}
      />
      <div className="flex min-h-0 flex-1">
        <div className="flex min-w-0 flex-1 flex-col">
          {mission?.mission_id ? (
            <MissionView
              key={mission.mission_id}
              missionId={mission.mission_id}
              agentName={mission.agent_name}
              agentId={channel.creatorId}
              agentAvatarUrl={channel.creatorAvatarUrl}
              agentActorType={channel.creatorActorType}
              agentAvatarColor={channel.creatorAvatarColor}
              currentUser={
                user
                  ? {
                      id: currentUserId,
                      displayName: profileDisplayName(user),
                      avatarUrl: user.avatarUrl,
                      actorType: user.actorType,
                      avatarColor: user.avatarColor,
                    }
                  : null
              }
              siteUrl={mission.site_url}
              channelId={channelId}
              channelMessages={page.messages}
              onBlockInteraction={actions.onInteraction}
            />
          ) : (
            <>
              <ChannelTabs
                activeTab={activeTab}
                onTabChange={page.setActiveTab}
                hasActiveProject={Boolean(page.project)}
              />
              {activeTab === "messages" ? (
                messagesTab
              ) : activeTab === "documents" ? (
                <FilesPanel channelId={channelId} attachmentsVersion={attachmentsVersion} />
              ) : (
                <div className="min-h-0 flex-1 overflow-y-auto">
                  <ProjectsPanel channelId={channelId} onAction={page.onProjectAction} />
                </div>
              )}
            </>
          )}
        </div>
        {side ? (
          <aside
            className={`channel-side-panel shrink-0 overflow-y-auto border-l border-slate-200 bg-white motion-safe:transition-[opacity,translate] motion-safe:duration-[160ms] motion-safe:starting:translate-x-3 motion-safe:starting:opacity-0 ${side === "thread" ? "w-[24rem]" : "w-[20rem]"}`}
            data-testid="side-panel"
          >
            {side === "members" ? (
              <MembersPanel
                channelId={channelId}
                currentUserId={currentUserId}
                onClose={page.closeSidePanel}
              />
            ) : side === "pins" ? (
              <PinsPanel channelId={channelId} />
            ) : page.thread ? (
              <ThreadPanel
                channelId={channelId}
                thread={page.thread}
                currentUserId={currentUserId}
                actions={actions}
                onClose={page.closeThread}
              />
            ) : null}
          </aside>
        ) : null}
      </div>
      <ChannelDetailsDialog
        channel={channel}
        open={page.detailsOpen}
        onClose={() => page.setDetailsOpen(false)}
        onChannelUpdated={page.onChannelUpdated}
        onChannelDeleted={page.onChannelDeleted}
        currentUserId={currentUserId}
      />
    </div>
  );
}

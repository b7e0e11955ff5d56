import { useParams } from "react-router";
import { translate } from "../../i18n";
import { MessageList } from "../list/MessageList";
import { useChannelPage } from "./useChannelPage";

/** The main region while a channel is open: its header line and its live history. */
export function ChannelPage({ currentUserId }: { currentUserId: string }) {
  const { channelId } = useParams();
  const page = useChannelPage(channelId, currentUserId);
  if (!channelId) return null;
  if (page.initialLoading || !page.channel) {
    return (
      <div className="flex flex-1 animate-pulse items-center justify-center text-slate-400">
        ...
      </div>
    );
  }
  return (
    <div className="flex min-h-0 flex-1 flex-col" data-testid="channel-view">
      <div className="flex h-12 shrink-0 items-center gap-2 border-b border-slate-200 px-5">
        <h2 className="truncate font-semibold text-slate-900">{page.channel.name}</h2>
      </div>
      <div className="flex shrink-0 gap-4 border-b border-slate-200 px-5 text-sm">
        <span className="border-b-2 border-indigo-500 py-2 font-medium text-slate-900">
          {translate("common.messages", { defaultValue: "Messages" })}
        </span>
      </div>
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
      />
    </div>
  );
}

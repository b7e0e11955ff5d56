import { useOpenChannel } from "./useOpenChannel";
import { Trash2 } from "lucide-react";
import { useMemo } from "react";
import type { Id } from "../../../api/types";
import { MessageContent } from "../../../channel/MessageContent";
import { useTranslate } from "../../../i18n";
import { useChannelStore } from "../../../state/channelStore";
import { draftRows } from "../logic/draftList";
import { removeDraftEverywhere } from "../logic/removeDraft";
import { ChannelTypeIcon } from "./ChannelTypeIcon";
import { PageFrame } from "./PageFrame";

export interface DraftsPageProps {
  /** Defaults to navigating to "/channels/<id>". */
  onOpenChannel?: (channelId: Id) => void;
}

const removeStored = (key: string) => globalThis.localStorage.removeItem(key);

/** Every unsent composer draft, one row per draft key. */
export function DraftsPage({ onOpenChannel }: DraftsPageProps) {
  const t = useTranslate();
  const drafts = useChannelStore((state) => state.drafts);
  const channels = useChannelStore((state) => state.channels);
  const removeHeld = useChannelStore((state) => state.removeDraft);
  const rows = useMemo(() => draftRows(drafts, channels), [drafts, channels]);
  const open = useOpenChannel(onOpenChannel);
  const deleteLabel = t("common.draftsPage.delete", { defaultValue: "Supprimer" });

  return (
    <PageFrame
      testId="drafts-page"
      title={t("common.drafts", { defaultValue: "Brouillons" })}
      emptyText={
        rows.length === 0
          ? t("common.draftsPage.noDrafts", { defaultValue: "Aucun brouillon" })
          : null
      }
    >
      {rows.map(({ key, channelId, channel, text }) => (
        <li key={key}>
          {/* The draft may hold links, which cannot sit inside a button: the whole row takes the
              click, and its name is the keyboard's way in. */}
          <div
            data-testid={`draft-row-${key}`}
            onClick={() => open(channelId)}
            className="group relative flex cursor-pointer items-start gap-3 px-4 py-2 pr-12 hover:bg-slate-100 focus-within:bg-slate-100"
          >
            <span className="pt-0.5">
              <ChannelTypeIcon type={channel?.channelType} showMission={false} />
            </span>
            <span className="min-w-0 flex-1">
              <button
                type="button"
                className="block max-w-full truncate text-left text-sm font-semibold focus-visible:underline focus-visible:outline-none"
              >
                {channel?.name ?? channelId}
              </button>
              <span className="line-clamp-2 block text-sm text-slate-600">
                <MessageContent content={text} />
              </span>
            </span>
            <button
              type="button"
              data-testid={`draft-delete-${key}`}
              aria-label={deleteLabel}
              title={deleteLabel}
              onClick={(event) => {
                event.stopPropagation();
                removeDraftEverywhere(key, { removeStored, removeHeld });
              }}
              // Transparent rather than hidden: a hidden button cannot take the keyboard focus.
              className="absolute top-2 right-3 rounded p-1 text-slate-500 opacity-0 group-focus-within:opacity-100 group-hover:opacity-100 hover:bg-slate-200 hover:text-red-600 focus-visible:opacity-100"
            >
              <Trash2 size={16} aria-hidden />
            </button>
          </div>
        </li>
      ))}
    </PageFrame>
  );
}

import { Trash2 } from "lucide-react";
import { useMemo } from "react";
import { useNavigate } from "react-router";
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
  const navigate = useNavigate();
  const drafts = useChannelStore((state) => state.drafts);
  const channels = useChannelStore((state) => state.channels);
  const removeHeld = useChannelStore((state) => state.removeDraft);
  const rows = useMemo(() => draftRows(drafts, channels), [drafts, channels]);
  const open = onOpenChannel ?? ((id: Id) => void navigate(`/channels/${id}`));
  const deleteLabel = t("common.delete", { defaultValue: "Supprimer" });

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
        <li key={key} className="group relative flex items-start hover:bg-slate-100">
          <button
            type="button"
            data-testid={`draft-row-${key}`}
            onClick={() => open(channelId)}
            className="flex min-w-0 flex-1 items-start gap-3 px-4 py-2 pr-12 text-left focus-visible:bg-slate-100 focus-visible:outline-none"
          >
            <span className="pt-0.5">
              <ChannelTypeIcon type={channel?.channelType} showMission={false} />
            </span>
            <span className="min-w-0 flex-1">
              <span className="block truncate text-sm font-semibold">
                {channel?.name ?? channelId}
              </span>
              <span className="line-clamp-2 block text-sm text-slate-600">
                <MessageContent content={text} />
              </span>
            </span>
          </button>
          <button
            type="button"
            data-testid={`draft-delete-${key}`}
            aria-label={deleteLabel}
            title={deleteLabel}
            onClick={() => removeDraftEverywhere(key, { removeStored, removeHeld })}
            className="invisible absolute top-2 right-3 rounded p-1 text-slate-500 group-hover:visible hover:bg-slate-200 hover:text-red-600 focus-visible:visible"
          >
            <Trash2 size={16} aria-hidden />
          </button>
        </li>
      ))}
    </PageFrame>
  );
}

import { Pin as PinIcon } from "lucide-react";
import { useApi } from "../../api/context";
import { formatShortDate } from "../../common/dateTime";
import { translate } from "../../i18n";
import { MessageContent } from "../MessageContent";
import { useLoaded } from "./useLoaded";

/** The channel's pinned messages, loaded when shown (and again when `version` changes). */
export function PinsPanel({ channelId, version = 0 }: { channelId: string; version?: number }) {
  const api = useApi();
  const { items, loading } = useLoaded(
    () => api.channels.pins(channelId).then((answer) => answer.pins),
    `${channelId}:${version}`,
  );
  return (
    <div className="flex flex-col gap-3 p-4" data-testid="pins-panel">
      <h3 className="font-semibold text-slate-900">
        {translate("common.pins", { defaultValue: "Messages épinglés" })}
      </h3>
      {loading ? (
        <span
          role="status"
          aria-label="…"
          className="h-4 w-4 animate-spin self-center rounded-full border-2 border-slate-300 border-t-indigo-500"
        />
      ) : items.length === 0 ? (
        <div className="flex flex-col items-center gap-2 py-8 text-sm text-slate-400">
          <PinIcon className="h-6 w-6" aria-hidden="true" />
          {translate("common.noPins", { defaultValue: "Aucun message épinglé" })}
        </div>
      ) : (
        <ul className="flex flex-col gap-2">
          {items.map((pin) => (
            <li
              key={pin.id}
              className="rounded-lg border border-slate-200 p-3 text-sm"
              data-testid="pin-card"
            >
              <div className="mb-1 flex items-baseline justify-between gap-2">
                <span className="truncate font-semibold text-slate-900">
                  {pin.message.senderName}
                </span>
                <span className="shrink-0 text-xs text-slate-400">
                  {formatShortDate(pin.message.createdAt)}
                </span>
              </div>
              <div className="text-slate-700">
                <MessageContent
                  content={pin.message.content}
                  isDeleted={Boolean(pin.message.deletedAt)}
                />
              </div>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

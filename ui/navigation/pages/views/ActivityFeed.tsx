import { useOpenChannel } from "./useOpenChannel";
import { AtSign, Bell } from "lucide-react";
import { useMemo } from "react";
import type { ActivityItem, Id } from "../../../api/types";
import { useTranslate } from "../../../i18n";
import { timeOfDay, withDayHeadings, type DayLabel } from "../logic/activityDays";
import { useActivityFeed } from "./useActivityFeed";

export interface ActivityFeedProps {
  /** Defaults to navigating to "/channels/<id>". */
  onOpenChannel?: (channelId: Id) => void;
}

type Translate = ReturnType<typeof useTranslate>;

/** The server also names the message an entry is about. */

function headingText(label: DayLabel, t: Translate): string {
  if (label.kind === "today") return t("common.today", { defaultValue: "Aujourd'hui" });
  if (label.kind === "yesterday") return t("common.yesterday", { defaultValue: "Hier" });
  return label.text;
}

function ActivityRow({
  item,
  onOpen,
  t,
}: {
  item: ActivityItem;
  onOpen: () => void;
  t: Translate;
}) {
  const mention = item.kind === "mention";
  return (
    <button
      type="button"
      data-testid={`activity-item-${item.id}`}
      onClick={onOpen}
      className="flex w-full items-start gap-2 rounded-md px-2 py-1.5 text-left hover:bg-white/10 focus-visible:bg-white/10 focus-visible:outline-none"
    >
      <span
        aria-hidden
        className={`flex h-7 w-7 shrink-0 items-center justify-center rounded-md ${mention ? "bg-red-500 text-white" : "bg-white/10"}`}
      >
        {mention ? <AtSign size={14} /> : item.emoji || "👍"}
      </span>
      <span className="min-w-0 flex-1">
        {/* The name, the action and the channel wrap: cut to one line, the sidebar's width
            left only the name visible. */}
        <span className="block text-[0.8125rem] break-words text-slate-300">
          <strong className="font-semibold text-white">{item.actorName || "?"}</strong>{" "}
          {mention
            ? t("common.activityMentioned", { defaultValue: "vous a mentionné" })
            : t("common.activityReacted", { defaultValue: "a réagi à votre message" })}
          {" · "}
          {item.channelName}
        </span>
        {item.preview && (
          <span className="block truncate text-xs text-slate-400">{item.preview}</span>
        )}
      </span>
      <time dateTime={item.createdAt} className="shrink-0 text-[0.6875rem] text-slate-500">
        {timeOfDay(item.createdAt)}
      </time>
    </button>
  );
}

/** Recent mentions of the user and reactions to the user's messages, on the dark sidebar. */
export function ActivityFeed({ onOpenChannel }: ActivityFeedProps) {
  const t = useTranslate();
  const items = useActivityFeed();
  // Headings are judged against the moment the list arrived.
  const entries = useMemo(() => (items ? withDayHeadings(items, new Date()) : null), [items]);
  const open = useOpenChannel(onOpenChannel);

  return (
    <div
      data-testid="activity-feed"
      className="flex h-full min-h-0 flex-col bg-slate-900 text-slate-200"
    >
      {entries === null ? (
        <p className="px-4 py-3 text-sm text-slate-500">…</p>
      ) : entries.length === 0 ? (
        <div className="flex flex-1 flex-col items-center justify-center gap-2 px-6 text-center">
          <Bell size={28} aria-hidden className="text-slate-500" />
          <p className="text-sm font-semibold text-slate-200">
            {t("common.activityEmptyTitle", { defaultValue: "Rien pour le moment" })}
          </p>
          <p className="text-xs text-slate-400">
            {t("common.activityEmptyDesc", {
              defaultValue: "Les mentions et réactions à vos messages apparaîtront ici",
            })}
          </p>
        </div>
      ) : (
        <ul className="min-h-0 flex-1 overflow-y-auto px-2 py-2">
          {entries.map((entry) =>
            entry.type === "heading" ? (
              <li key={entry.key} role="presentation">
                <h3 className="px-2 pt-3 pb-1 text-[0.6875rem] font-semibold tracking-wide text-slate-500 uppercase">
                  {headingText(entry.label, t)}
                </h3>
              </li>
            ) : (
              <li key={entry.key}>
                <ActivityRow
                  item={entry.item}
                  onOpen={() => open(entry.item.channelId, entry.item.messageId)}
                  t={t}
                />
              </li>
            ),
          )}
        </ul>
      )}
    </div>
  );
}

import { Bot, Eye } from "lucide-react";
import type { ReactNode } from "react";
import { formatTime } from "../../common/dateTime";
import { translate } from "../../i18n";

export const BOT_NAME = "norvexBot";

type BotCardProps = {
  createdAt: string;
  /** The message metadata's `visibleTo` (or `visible_to`). */
  visibleTo?: string | null;
  /** The message's blocks, as a BlockList. */
  children?: ReactNode;
};

/** A system message that carries blocks, shown as a row from the workspace's own bot. */
export function BotCard({ createdAt, visibleTo, children }: BotCardProps) {
  const time = formatTime(createdAt);
  return (
    <div className="flex gap-3 px-4 py-2 hover:bg-gray-50">
      <div className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-indigo-600 text-white">
        <Bot className="h-5 w-5" aria-hidden />
      </div>
      <div className="min-w-0 flex-1">
        <div className="flex items-baseline gap-2">
          <span className="font-semibold text-indigo-700">{BOT_NAME}</span>
          {time && (
            <time dateTime={createdAt} className="text-xs text-gray-400">
              {time}
            </time>
          )}
          {visibleTo && (
            <span className="inline-flex items-center gap-1 text-xs text-gray-400">
              <Eye className="h-3 w-3" aria-hidden />
              {translate("common.visibleOnlyToYou", { defaultValue: "Visible par vous seulement" })}
            </span>
          )}
        </div>
        {children}
      </div>
    </div>
  );
}

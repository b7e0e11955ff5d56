import { useEffect, useRef, useState } from "react";
import { ArrowLeft, ArrowRight, Bot, Clock, Search, StickyNote } from "lucide-react";
import type { ChannelType } from "../../api/types";
import { translate } from "../../i18n";
import { ChannelTypeIcon } from "../pages/views/ChannelTypeIcon";
import { useMenuKeyboard } from "../a11y/useMenuKeyboard";
import type { HistoryEntry } from "./navigationHistory";

function entryLabel(entry: HistoryEntry): string {
  return entry.type === "page" ? translate(`common.${entry.label}`) : entry.label;
}

const iconButton =
  "rounded-md p-1.5 text-slate-500 hover:bg-slate-100 hover:text-slate-800 focus-visible:outline-2 focus-visible:outline-indigo-500";

export function HeaderBar({
  history,
  onNavigate,
  onOpenSearch,
  onOpenAgents,
}: {
  history: readonly HistoryEntry[];
  onNavigate: (url: string) => void;
  onOpenSearch?: () => void;
  onOpenAgents?: () => void;
}) {
  const [recentOpen, setRecentOpen] = useState(false);
  const panelRef = useRef<HTMLDivElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  useMenuKeyboard(menuRef, recentOpen, () => setRecentOpen(false));

  useEffect(() => {
    if (!recentOpen) return;
    const onPress = (event: MouseEvent) => {
      if (!panelRef.current?.contains(event.target as Node)) setRecentOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [recentOpen]);

  return (
    <div
      className="flex h-11 shrink-0 items-center gap-1 border-b border-slate-200 bg-white px-3"
      data-drag-region=""
      data-testid="header-bar"
    >
      <button
        type="button"
        className={iconButton}
        title={translate("common.previous")}
        aria-label={translate("common.previous")}
        onClick={() => window.history.back()}
      >
        <ArrowLeft className="h-4 w-4" />
      </button>
      <button
        type="button"
        className={iconButton}
        title={translate("common.next")}
        aria-label={translate("common.next")}
        onClick={() => window.history.forward()}
      >
        <ArrowRight className="h-4 w-4" />
      </button>
      <div className="relative" ref={panelRef}>
        <button
          type="button"
          className={`${iconButton} ${recentOpen ? "bg-slate-100 text-slate-900" : ""}`}
          title={translate("common.history")}
          aria-label={translate("common.history")}
          aria-expanded={recentOpen}
          aria-haspopup="menu"
          data-testid="history-button"
          onClick={() => setRecentOpen((o) => !o)}
        >
          <Clock className="h-4 w-4" />
        </button>
        {recentOpen ? (
          <div
            ref={menuRef}
            role="menu"
            aria-label={translate("common.recentPages")}
            data-testid="history-menu"
            className="absolute top-9 left-0 z-40 w-72 rounded-lg border border-slate-200 bg-white py-2 shadow-xl"
          >
            <p
              role="presentation"
              className="px-3 pb-1 text-xs font-semibold tracking-wide text-slate-500 uppercase"
            >
              {translate("common.recentPages")}
            </p>
            {history.length === 0 ? (
              <p className="px-3 py-2 text-sm text-slate-500">
                {translate("common.noRecentPages")}
              </p>
            ) : (
              history.map((entry) => {
                return (
                  <button
                    key={entry.url}
                    type="button"
                    role="menuitem"
                    className="flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm text-slate-700 hover:bg-slate-100 focus:bg-indigo-50 focus:outline-none"
                    onClick={() => {
                      setRecentOpen(false);
                      onNavigate(entry.url);
                    }}
                  >
                    {entry.type === "page" ? (
                      <StickyNote className="h-4 w-4 shrink-0 text-slate-400" aria-hidden="true" />
                    ) : (
                      <ChannelTypeIcon type={entry.type as ChannelType} />
                    )}
                    <span className="truncate">{entryLabel(entry)}</span>
                  </button>
                );
              })
            )}
          </div>
        ) : null}
      </div>
      <div className="flex-1" data-drag-region="" />
      {onOpenSearch ? (
        <button
          type="button"
          onClick={onOpenSearch}
          data-testid="header-search"
          aria-keyshortcuts="Control+K"
          className="flex w-72 min-w-0 items-center gap-2 rounded-md border border-slate-200 bg-slate-50 px-3 py-1 text-sm text-slate-600 hover:border-slate-300 focus-visible:outline-2 focus-visible:outline-indigo-500"
        >
          <Search className="h-4 w-4 shrink-0" aria-hidden="true" />
          <span className="flex-1 truncate text-left">
            {translate("common.searchPlaceholder", {
              defaultValue: "Rechercher dans les conversations",
            })}
          </span>
          {/* The key hint only where the window leaves room for it. */}
          <kbd
            className="hidden shrink-0 text-xs text-slate-500 min-[40rem]:inline"
            aria-hidden="true"
          >
            ⌘K
          </kbd>
        </button>
      ) : null}
      {onOpenAgents ? (
        <button
          type="button"
          className={iconButton}
          title={translate("common.aiAgents")}
          aria-label={translate("common.aiAgents")}
          onClick={onOpenAgents}
        >
          <Bot className="h-4 w-4" />
        </button>
      ) : null}
    </div>
  );
}

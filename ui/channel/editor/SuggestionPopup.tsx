// The suggestion list (18 rem wide, at most 12 rem high) floating 8 px above the trigger's line.

import { useLayoutEffect, useState, useSyncExternalStore, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { Bot, FileText, Hash, Lock, SquareTerminal, User } from "lucide-react";
import type { SuggestionHub, SuggestionItem } from "./suggestionHub";

export const NOT_IN_CHANNEL = "Not in channel";
const AGENT_TYPE = "Agents::Agent";
const POPUP_WIDTH_PX = 288;

export type SuggestionRow =
  | { type: "header"; key: string }
  | { type: "item"; key: string; item: SuggestionItem; index: number };

/** The rows in server order, with one header before the first actor outside the channel. */
export function suggestionRows(items: readonly SuggestionItem[]): SuggestionRow[] {
  const rows: SuggestionRow[] = [];
  let headerPlaced = false;
  items.forEach((item, index) => {
    if (!headerPlaced && item.kind === "actor" && item.isMember === false) {
      rows.push({ type: "header", key: "not-in-channel" });
      headerPlaced = true;
    }
    rows.push({ type: "item", key: `${item.kind}-${item.id}-${index}`, item, index });
  });
  return rows;
}

function RowIcon({ item }: { item: SuggestionItem }) {
  const cls = "h-4 w-4 shrink-0";
  switch (item.kind) {
    case "actor":
      return item.detail === AGENT_TYPE ? (
        <Bot className={`${cls} text-indigo-500`} aria-hidden />
      ) : (
        <User className={`${cls} text-slate-500`} aria-hidden />
      );
    case "document":
      return <FileText className={`${cls} text-green-600`} aria-hidden />;
    case "channel":
      return item.detail === "private" ? (
        <Lock className={`${cls} text-slate-500`} aria-hidden />
      ) : (
        <Hash className={`${cls} text-slate-500`} aria-hidden />
      );
    case "command":
      return <SquareTerminal className={`${cls} text-amber-600`} aria-hidden />;
  }
}

function RowDetail({ item }: { item: SuggestionItem }): ReactNode {
  if (item.kind === "actor") {
    if (item.isMember === false)
      return (
        <span className="rounded bg-amber-100 px-1.5 text-[10px] font-medium text-amber-800">
          {NOT_IN_CHANNEL}
        </span>
      );
    return item.detail === AGENT_TYPE ? <span>agent</span> : null;
  }
  if (item.kind === "command") return <span>{item.description}</span>;
  return item.detail ? <span>{item.detail}</span> : null;
}

function usePosition(anchor: () => DOMRect | null) {
  const [position, setPosition] = useState<{ left: number; bottom: number } | null>(null);
  useLayoutEffect(() => {
    const rect = anchor();
    if (!rect) return;
    // Anchored by its bottom edge, so its own height never needs measuring.
    // Kept inside the window when the trigger sits near its right edge.
    const left = Math.max(0, Math.min(rect.left, window.innerWidth - POPUP_WIDTH_PX - 8));
    setPosition({ left, bottom: window.innerHeight - rect.top + 8 });
  }, [anchor]);
  return position;
}

export function SuggestionPopup({ hub }: { hub: SuggestionHub }) {
  const active = useSyncExternalStore(hub.subscribe, hub.snapshot);
  if (!active) return null;
  return createPortal(<MentionList hub={hub} />, document.body);
}

function MentionList({ hub }: { hub: SuggestionHub }) {
  const active = useSyncExternalStore(hub.subscribe, hub.snapshot);
  const position = usePosition(active?.anchor ?? (() => null));
  if (!active || !position) return null;
  return (
    <div
      role="listbox"
      data-testid="suggestion-list"
      data-kind={active.kind}
      className="fixed z-[1000] max-h-[12rem] w-[18rem] overflow-y-auto rounded-lg border border-slate-200 bg-white py-1 text-sm shadow-lg"
      style={{ left: position.left, bottom: position.bottom }}
    >
      {suggestionRows(active.items).map((row) =>
        row.type === "header" ? (
          <div
            key={row.key}
            className="px-3 pb-1 pt-2 text-[10px] font-semibold uppercase tracking-wide text-slate-400"
          >
            {NOT_IN_CHANNEL}
          </div>
        ) : (
          <div
            key={row.key}
            role="option"
            aria-selected={row.index === active.highlighted}
            className={`flex cursor-pointer items-center gap-2 px-3 py-1.5 ${
              row.index === active.highlighted ? "bg-indigo-50 text-indigo-900" : "text-slate-800"
            }`}
            onMouseEnter={() => hub.highlight(row.index)}
            // Choosing must not take the focus from the editor.
            onMouseDown={(event) => {
              event.preventDefault();
              active.choose(row.item);
            }}
          >
            <RowIcon item={row.item} />
            <span className="min-w-0 flex-1 truncate">
              {row.item.kind === "command" ? `/${row.item.label}` : row.item.label}
            </span>
            <span className="shrink-0 truncate text-xs text-slate-400">
              <RowDetail item={row.item} />
            </span>
          </div>
        ),
      )}
    </div>
  );
}

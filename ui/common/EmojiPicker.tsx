import { useEffect, useRef, useState, type CSSProperties } from "react";
import { Search, X } from "lucide-react";
import { translate } from "../i18n";
import { filterEmoji } from "./emojiSet";

/** The emoji panel of reactions and the composer; closes on a press outside it and on Escape. */
export function EmojiPicker({
  onSelect,
  onClose,
  style,
  className = "",
}: {
  onSelect: (emoji: string) => void;
  onClose: () => void;
  style?: CSSProperties;
  className?: string;
}) {
  const [search, setSearch] = useState("");
  const panel = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);
  const closeRef = useRef(onClose);
  useEffect(() => {
    closeRef.current = onClose;
  });

  useEffect(() => {
    field.current?.focus();
    const onPress = (event: PointerEvent) => {
      if (panel.current && !panel.current.contains(event.target as Node)) closeRef.current();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.stopPropagation();
        closeRef.current();
      }
    };
    document.addEventListener("pointerdown", onPress, true);
    document.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("pointerdown", onPress, true);
      document.removeEventListener("keydown", onKey, true);
    };
  }, []);

  const shown = filterEmoji(search);
  return (
    <div
      ref={panel}
      role="dialog"
      aria-label={translate("common.emojiPicker", { defaultValue: "Emoji" })}
      data-testid="emoji-picker"
      className={`w-[18rem] rounded-xl border border-slate-200 bg-white p-2 shadow-xl ${className}`}
      style={style}
    >
      <div className="mb-2 flex items-center gap-1 rounded-md border border-slate-200 px-2">
        <Search className="h-3.5 w-3.5 text-slate-400" aria-hidden="true" />
        <input
          ref={field}
          value={search}
          onChange={(event) => setSearch(event.target.value)}
          placeholder="Search..."
          className="min-w-0 flex-1 py-1 text-sm outline-none"
        />
        <button
          type="button"
          onClick={onClose}
          aria-label={translate("common.close", { defaultValue: "Fermer" })}
          className="rounded p-0.5 text-slate-400 hover:text-slate-700"
        >
          <X className="h-3.5 w-3.5" />
        </button>
      </div>
      {shown.length === 0 ? (
        <p className="py-4 text-center text-xs text-slate-400">No results</p>
      ) : (
        <div className="grid max-h-[12rem] grid-cols-8 overflow-y-auto">
          {shown.map((entry) => (
            <button
              key={entry.emoji}
              type="button"
              title={entry.name}
              aria-label={entry.name ?? entry.emoji}
              onClick={() => onSelect(entry.emoji)}
              className="flex h-8 w-8 items-center justify-center rounded text-lg hover:bg-slate-100"
            >
              {entry.emoji}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

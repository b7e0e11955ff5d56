import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { Bell, BellOff, ChevronDown } from "lucide-react";
import type { NotificationPreference } from "../../api/types";
import { translate } from "../../i18n";

const LEVELS: readonly NotificationPreference[] = ["all_messages", "mentions_only", "muted"];

export function levelLabel(level: NotificationPreference): string {
  switch (level) {
    case "mentions_only":
      return translate("common.mentionsOnly", { defaultValue: "Mentions uniquement" });
    case "muted":
      return translate("common.muted", { defaultValue: "Muet" });
    default:
      return translate("common.allMessages", { defaultValue: "Tous les messages" });
  }
}

/** The bordered level button and its menu, placed 4 px under it above everything. */
export function NotificationLevelMenu({
  level,
  onChoose,
}: {
  level: NotificationPreference;
  onChoose: (level: NotificationPreference) => void;
}) {
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ top: number; left: number } | null>(null);
  useEffect(() => {
    if (!place) return;
    const close = () => setPlace(null);
    const onPress = (event: PointerEvent) => {
      const target = event.target as Node;
      if (!menu.current?.contains(target) && !button.current?.contains(target)) close();
    };
    document.addEventListener("pointerdown", onPress, true);
    window.addEventListener("resize", close);
    window.addEventListener("scroll", close, true);
    return () => {
      document.removeEventListener("pointerdown", onPress, true);
      window.removeEventListener("resize", close);
      window.removeEventListener("scroll", close, true);
    };
  }, [place]);
  const Icon = level === "muted" ? BellOff : Bell;
  return (
    <>
      <button
        ref={button}
        type="button"
        data-testid="notification-level"
        onClick={() => {
          const box = button.current?.getBoundingClientRect();
          setPlace(place || !box ? null : { top: box.bottom + 4, left: box.left });
        }}
        className="inline-flex items-center gap-2 rounded-md border border-slate-200 px-2.5 py-1 text-sm text-slate-700 hover:bg-slate-50"
      >
        <Icon className="h-4 w-4" aria-hidden="true" />
        {levelLabel(level)}
        <ChevronDown className="h-3.5 w-3.5" aria-hidden="true" />
      </button>
      {place
        ? createPortal(
            <div
              ref={menu}
              role="menu"
              className="fixed z-[9999] w-[13rem] rounded-lg border border-slate-200 bg-white py-1 text-sm shadow-lg"
              style={place}
            >
              {LEVELS.map((choice) => (
                <button
                  key={choice}
                  type="button"
                  role="menuitemradio"
                  aria-checked={choice === level}
                  onClick={() => {
                    setPlace(null);
                    onChoose(choice);
                  }}
                  className={`block w-full px-3 py-1.5 text-left hover:bg-slate-50 ${choice === level ? "font-medium text-blue-600" : "text-slate-700"}`}
                >
                  {levelLabel(choice)}
                </button>
              ))}
            </div>,
            document.body,
          )
        : null}
    </>
  );
}

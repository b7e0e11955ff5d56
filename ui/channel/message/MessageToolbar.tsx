import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { MessageSquare, Pencil, Pin, PinOff, Smile, Trash2 } from "lucide-react";
import { EmojiPicker } from "../../common/EmojiPicker";
import { translate } from "../../i18n";

const PICKER_GAP_PX = 8;

export interface ToolbarActions {
  onReact?: (emoji: string) => void;
  onReply?: () => void;
  onPin?: () => void;
  onEdit?: () => void;
  onDelete?: () => void;
}

const buttonStyle = "rounded p-1.5 text-slate-500 hover:bg-slate-100 hover:text-slate-800";

/**
 * The floating bar of one row, shown while the row is hovered (CSS, so hovering redraws
 * nothing) and kept while its reaction picker is open.
 */
export function MessageToolbar({ pinned, actions }: { pinned: boolean; actions: ToolbarActions }) {
  const bar = useRef<HTMLDivElement>(null);
  const smiley = useRef<HTMLButtonElement>(null);
  const [picker, setPicker] = useState<{ bottom: number; right: number } | null>(null);
  const [dismissed, setDismissed] = useState(false);

  // A dismissed bar comes back once the pointer crosses the row's edge: the bar itself is hidden
  // then, so only its row can tell.
  useEffect(() => {
    const row = bar.current?.parentElement;
    if (!dismissed || !row) return;
    const restore = () => setDismissed(false);
    row.addEventListener("pointerleave", restore);
    row.addEventListener("pointerenter", restore);
    return () => {
      row.removeEventListener("pointerleave", restore);
      row.removeEventListener("pointerenter", restore);
    };
  }, [dismissed]);

  const openPicker = () => {
    const box = smiley.current?.getBoundingClientRect();
    if (!box) return;
    setPicker({
      bottom: window.innerHeight - box.top + PICKER_GAP_PX,
      right: window.innerWidth - box.right,
    });
  };
  // Closing the picker without choosing also hides the bar until the pointer comes back.
  const closePicker = () => {
    setPicker(null);
    setDismissed(true);
  };

  return (
    <div
      ref={bar}
      role="toolbar"
      data-testid="message-toolbar"
      className={`absolute -top-4 right-4 z-10 items-center gap-0.5 rounded-lg border border-slate-200 bg-white p-0.5 shadow-sm ${
        picker ? "flex" : dismissed ? "hidden" : "hidden group-hover:flex"
      }`}
    >
      {actions.onReact ? (
        <button
          ref={smiley}
          type="button"
          title="React"
          className={buttonStyle}
          onClick={openPicker}
        >
          <Smile className="h-4 w-4" aria-hidden="true" />
        </button>
      ) : null}
      {actions.onReply ? (
        <button type="button" title="Reply" className={buttonStyle} onClick={actions.onReply}>
          <MessageSquare className="h-4 w-4" aria-hidden="true" />
        </button>
      ) : null}
      {actions.onPin ? (
        <button
          type="button"
          title={
            pinned
              ? translate("common.unpinMessage", { defaultValue: "Désépingler le message" })
              : translate("common.pinMessage", { defaultValue: "Épingler le message" })
          }
          className={`${buttonStyle} ${pinned ? "text-amber-500" : ""}`}
          onClick={actions.onPin}
        >
          {pinned ? (
            <PinOff className="h-4 w-4" aria-hidden="true" />
          ) : (
            <Pin className="h-4 w-4" aria-hidden="true" />
          )}
        </button>
      ) : null}
      {actions.onEdit ? (
        <button
          type="button"
          title="Edit"
          className={buttonStyle}
          onClick={() => {
            setDismissed(true);
            actions.onEdit?.();
          }}
        >
          <Pencil className="h-4 w-4" aria-hidden="true" />
        </button>
      ) : null}
      {actions.onDelete ? (
        <button
          type="button"
          title="Delete"
          className={`${buttonStyle} text-red-500 hover:text-red-700`}
          onClick={actions.onDelete}
        >
          <Trash2 className="h-4 w-4" aria-hidden="true" />
        </button>
      ) : null}
      {picker && actions.onReact
        ? createPortal(
            <EmojiPicker
              style={{
                position: "fixed",
                bottom: picker.bottom,
                right: picker.right,
                zIndex: 9999,
              }}
              onSelect={(emoji) => {
                actions.onReact?.(emoji);
                setPicker(null);
              }}
              onClose={closePicker}
            />,
            document.body,
          )
        : null}
    </div>
  );
}

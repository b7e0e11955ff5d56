import { Loader2, UserPlus } from "lucide-react";
import { useState } from "react";
import type { MessageBlock } from "../../api/types";
import { actionButtonsOf, blockIdOf, type ActionButton } from "./blockFields";
import { reportInteraction, type BlockInteraction } from "./interaction";

const BUTTON_BASE =
  "inline-flex items-center gap-1.5 rounded-md px-3 py-1.5 text-sm font-medium transition-colors disabled:cursor-not-allowed disabled:opacity-60";

const BUTTON_STYLES: Record<ActionButton["style"], string> = {
  default: "border border-gray-300 bg-white text-gray-700 hover:bg-gray-50",
  primary: "bg-indigo-600 text-white hover:bg-indigo-700",
  danger: "bg-red-600 text-white hover:bg-red-700",
};

type ActionsBlockProps = {
  block: MessageBlock;
  messageId: string;
  onInteraction?: BlockInteraction;
};

export function ActionsBlock({ block, messageId, onInteraction }: ActionsBlockProps) {
  // The pressed button; once set it stays, since success removes the message from view.
  const [pressed, setPressed] = useState<number | null>(null);
  const blockId = blockIdOf(block);
  const buttons = actionButtonsOf(block);

  const press = (index: number) => {
    if (!onInteraction || !blockId || pressed !== null) return;
    setPressed(index);
    reportInteraction(onInteraction, messageId, blockId, buttons[index].actionId);
  };

  return (
    <div className="flex flex-wrap gap-2">
      {buttons.map((button, index) => (
        <button
          key={index}
          type="button"
          className={`${BUTTON_BASE} ${BUTTON_STYLES[button.style]}`}
          disabled={!onInteraction || pressed !== null}
          aria-busy={pressed === index || undefined}
          onClick={() => press(index)}
        >
          {pressed === index ? (
            <Loader2 className="h-4 w-4 animate-spin" aria-hidden data-spinner />
          ) : (
            button.icon === "user-plus" && <UserPlus className="h-4 w-4" aria-hidden />
          )}
          {button.text}
        </button>
      ))}
    </div>
  );
}

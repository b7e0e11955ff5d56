import { ChevronDown, ChevronRight } from "lucide-react";
import { useState } from "react";
import type { MessageBlock } from "../../api/types";
import { MessageContent } from "../MessageContent";
import { blockText } from "./blockFields";

export function CollapsibleBlock({ block }: { block: MessageBlock }) {
  const [open, setOpen] = useState(false);
  const content = blockText(block, "content");
  const Chevron = open ? ChevronDown : ChevronRight;
  return (
    <div className="rounded-md border border-gray-200 bg-gray-50">
      <button
        type="button"
        className="flex w-full items-center gap-1.5 px-3 py-2 text-left"
        aria-expanded={open}
        onClick={() => setOpen((wasOpen) => !wasOpen)}
      >
        <Chevron className="h-4 w-4 shrink-0 text-gray-500" aria-hidden />
        <span className="text-sm font-semibold text-gray-800">{blockText(block, "title")}</span>
      </button>
      {open && content !== "" && (
        <div className="border-t border-gray-200 px-3 py-2">
          <MessageContent content={content} />
        </div>
      )}
    </div>
  );
}

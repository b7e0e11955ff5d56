import type { MessageBlock } from "../../api/types";
import { contextItemsOf } from "./blockFields";
import { contextIcon } from "./blockIcons";

export function ContextBlock({ block }: { block: MessageBlock }) {
  return (
    <div className="flex flex-wrap items-center gap-3 text-xs text-gray-500">
      {contextItemsOf(block).map((item, index) => (
        <span key={index} className="inline-flex items-center gap-1">
          {contextIcon(item.icon)}
          {item.text}
        </span>
      ))}
    </div>
  );
}

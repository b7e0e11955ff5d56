import type { MessageBlock } from "../../api/types";
import { progressOf } from "./blockFields";

export function ProgressBlock({ block }: { block: MessageBlock }) {
  const { done, total, percent } = progressOf(block);
  const width = Math.min(100, Math.max(0, percent));
  return (
    <div className="flex items-center gap-3">
      <div
        className="h-2 flex-1 overflow-hidden rounded-full bg-gray-200"
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={width}
      >
        <div
          className="h-full rounded-full bg-indigo-600 transition-[width] duration-500"
          style={{ width: `${width}%` }}
        />
      </div>
      <span className="shrink-0 text-xs text-gray-500">
        {`${done}/${total} \u2014 ${percent}%`}
      </span>
    </div>
  );
}

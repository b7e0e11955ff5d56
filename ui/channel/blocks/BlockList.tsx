import { useMemo } from "react";
import type { MessageBlock } from "../../api/types";
import { ActionsBlock } from "./ActionsBlock";
import { blockText } from "./blockFields";
import { CollapsibleBlock } from "./CollapsibleBlock";
import { ContextBlock } from "./ContextBlock";
import { expandBlocks } from "./expandBlocks";
import { FormBlock } from "./FormBlock";
import type { BlockInteraction } from "./interaction";
import { ProgressBlock } from "./ProgressBlock";
import { SectionBlock } from "./SectionBlock";

export type { BlockInteraction } from "./interaction";

type BlockListProps = {
  blocks: readonly MessageBlock[] | null | undefined;
  messageId: string;
  currentUserId?: string | null;
  onInteraction?: BlockInteraction;
};

/** A message's interactive blocks, one under the other. */
export function BlockList({ blocks, messageId, currentUserId, onInteraction }: BlockListProps) {
  const expanded = useMemo(() => expandBlocks(Array.isArray(blocks) ? blocks : []), [blocks]);
  if (expanded.length === 0) return null;
  return (
    <div className="mt-1 flex flex-col gap-2">
      {expanded.map((block, index) => (
        <Block
          key={index}
          block={block}
          messageId={messageId}
          currentUserId={currentUserId}
          onInteraction={onInteraction}
        />
      ))}
    </div>
  );
}

type BlockProps = Omit<BlockListProps, "blocks"> & { block: MessageBlock };

function Block({ block, messageId, currentUserId, onInteraction }: BlockProps) {
  switch (block?.type) {
    case "section":
      return <SectionBlock block={block} />;
    case "collapsible":
      return <CollapsibleBlock block={block} />;
    case "actions":
      return <ActionsBlock block={block} messageId={messageId} onInteraction={onInteraction} />;
    case "form":
      return (
        <FormBlock
          block={block}
          messageId={messageId}
          currentUserId={currentUserId}
          onInteraction={onInteraction}
        />
      );
    case "progress":
      return <ProgressBlock block={block} />;
    case "context":
      return <ContextBlock block={block} />;
    case "divider":
      return <hr className="border-gray-200" />;
    case "header": {
      const text = blockText(block, "text");
      return text ? <div className="text-base font-bold text-gray-900">{text}</div> : null;
    }
    default:
      return null;
  }
}

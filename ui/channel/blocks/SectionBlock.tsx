import type { MessageBlock } from "../../api/types";
import { blockText, sectionTagsOf } from "./blockFields";
import { sectionIcon } from "./blockIcons";
import { parseInlineEmphasis } from "./inlineEmphasis";

export function EmphasisedText({ text }: { text: string }) {
  return (
    <>
      {parseInlineEmphasis(text).map((segment, index) =>
        segment.kind === "bold" ? (
          <strong key={index} className="font-semibold text-gray-900">
            {segment.text}
          </strong>
        ) : segment.kind === "italic" ? (
          <em key={index}>{segment.text}</em>
        ) : (
          segment.text
        ),
      )}
    </>
  );
}

export function SectionBlock({ block }: { block: MessageBlock }) {
  const text = blockText(block, "text");
  if (text === "") return null;
  const tags = sectionTagsOf(block);
  return (
    <div className="flex items-center gap-2">
      {sectionIcon(blockText(block, "icon"))}
      <span className="min-w-0 flex-1 text-sm text-gray-600">
        <EmphasisedText text={text} />
      </span>
      {tags.length > 0 && (
        <span className="flex shrink-0 gap-1">
          {tags.map((tag, index) => (
            <span
              key={index}
              className="whitespace-nowrap rounded bg-gray-100 px-1.5 py-0.5 text-xs text-gray-500"
            >
              {tag}
            </span>
          ))}
        </span>
      )}
    </div>
  );
}

import type { MessageBlock } from "../../api/types";
import { translate } from "../../i18n";
import { actorNameOf, blockIdOf } from "./blockFields";

/**
 * Replaces each mention invitation by the sentence and the two buttons it stands for; every other
 * block passes unchanged, in order.
 */
export function expandBlocks(blocks: readonly MessageBlock[]): MessageBlock[] {
  return blocks.flatMap((block): MessageBlock[] => {
    // The list arrives as sent; an entry that is not an object is not a block.
    if (typeof block !== "object" || block === null || Array.isArray(block)) return [];
    if (block.type !== "mention_invite") return [block];
    const pre = translate("common.mentionInvitePre", { defaultValue: "Vous avez mentionné" });
    const post = translate("common.mentionInvitePost", {
      defaultValue: "mais cette personne n'est pas dans ce canal.",
    });
    return [
      { type: "section", text: `${pre} **${actorNameOf(block)}**, ${post}` },
      {
        type: "actions",
        blockId: blockIdOf(block),
        elements: [
          {
            type: "button",
            text: translate("common.addThemToChannel", { defaultValue: "Les ajouter" }),
            actionId: "add",
            icon: "user-plus",
          },
          {
            type: "button",
            text: translate("common.doNothing", { defaultValue: "Ne rien faire" }),
            actionId: "dismiss",
          },
        ],
      },
    ];
  });
}

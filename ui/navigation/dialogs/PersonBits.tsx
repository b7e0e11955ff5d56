// The pieces both people pickers draw: a hit's avatar and the cross that removes a picked chip.
import { X } from "lucide-react";
import type { ActorSearchHit } from "../../api/types";
import { ActorAvatar } from "../../common/ActorAvatar";
import { translate } from "../../i18n";
import { isAgentHit } from "../search/searchResults";

export function HitAvatar({ hit, className }: { hit: ActorSearchHit; className: string }) {
  return (
    <ActorAvatar
      name={hit.displayName}
      actorId={hit.id}
      avatarUrl={hit.avatarUrl}
      actorType={hit.actorType}
      avatarColor={hit.avatarColor}
      defaultToAgent={isAgentHit(hit)}
      className={className}
    />
  );
}

export function RemoveChipButton({ name, onRemove }: { name: string; onRemove: () => void }) {
  return (
    <button
      type="button"
      aria-label={`${translate("common.remove", { defaultValue: "Retirer" })} ${name}`}
      onClick={onRemove}
      className="rounded-full p-0.5 hover:bg-white/10"
    >
      <X className="h-3 w-3" aria-hidden="true" />
    </button>
  );
}

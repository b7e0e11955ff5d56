import { useState } from "react";
import { useApi } from "../../api/context";
import type { Member } from "../../api/types";
import { CloseButton } from "../../common/CloseButton";
import { translate } from "../../i18n";
import { useChannelStore } from "../../state/channelStore";
import { useGroupedMembers } from "../../state/groupMembers";
import { entryOf } from "../../state/immutable";
import { MemberRow } from "./MemberRow";
import { memberSections } from "./memberFilter";
import { useLoaded } from "./useLoaded";

/** The channel's members by presence, with a name filter. */
export function MembersPanel({
  channelId,
  currentUserId,
  onMemberClick,
  onClose,
}: {
  channelId: string;
  currentUserId: string;
  onMemberClick?: (member: Member) => void;
  onClose: () => void;
}) {
  const api = useApi();
  const version = useChannelStore((s) => entryOf(s.membersVersion, channelId) ?? 0);
  const { items, loading } = useLoaded(
    () => api.channels.members(channelId).then((answer) => answer.members ?? []),
    `${channelId}:${version}`,
  );
  const groups = useGroupedMembers(items);
  const [search, setSearch] = useState("");
  const sections = memberSections(groups, search);
  return (
    <div className="flex flex-col gap-3 p-4" data-testid="members-panel">
      <div className="flex items-center justify-between">
        <h3 className="font-semibold text-slate-900">
          {translate("common.members", { defaultValue: "Membres" })} ({items.length})
        </h3>
        <CloseButton onClick={onClose} />
      </div>
      <input
        value={search}
        onChange={(event) => setSearch(event.target.value)}
        placeholder={translate("common.searchMembers", { defaultValue: "Rechercher un membre..." })}
        className="rounded-md border border-slate-200 px-2 py-1 text-sm outline-none focus:border-indigo-400"
      />
      {loading && items.length === 0 ? <p className="text-sm text-slate-400">Loading...</p> : null}
      {sections.map((section) => (
        <section key={section.id}>
          <h4 className="mb-1 text-[11px] font-semibold tracking-wide text-slate-500 uppercase">
            {section.label} — {section.members.length}
          </h4>
          <ul>
            {section.members.map((member) => (
              <MemberRow
                key={member.id}
                member={member}
                avatarClass="h-7 w-7 rounded-md"
                self={member.id === currentUserId}
                onClick={onMemberClick ? () => onMemberClick(member) : undefined}
              />
            ))}
          </ul>
        </section>
      ))}
    </div>
  );
}

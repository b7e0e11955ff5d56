import type { MemberGroups, PresentedMember } from "../../state/groupMembers";
import { translate } from "../../i18n";

export interface MemberSection {
  id: "online" | "agents" | "offline";
  label: string;
  members: PresentedMember[];
}

/** The three groups in order, each filtered by name (letter case ignored), empty ones dropped. */
export function memberSections(groups: MemberGroups, search: string): MemberSection[] {
  const wanted = search.trim().toLowerCase();
  const keep = (members: PresentedMember[]) =>
    wanted ? members.filter((m) => m.name.toLowerCase().includes(wanted)) : members;
  const sections: MemberSection[] = [
    {
      id: "online",
      label: translate("common.online", { defaultValue: "En ligne" }),
      members: keep(groups.online),
    },
    {
      id: "agents",
      label: translate("common.agentModal.agents", { defaultValue: "Agents" }),
      members: keep(groups.agents),
    },
    {
      id: "offline",
      label: translate("common.offline", { defaultValue: "Hors ligne" }),
      members: keep(groups.offline),
    },
  ];
  return sections.filter((section) => section.members.length > 0);
}

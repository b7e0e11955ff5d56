import { Bell, FolderOpen, House, MessageCircle, type LucideIcon } from "lucide-react";

export type RailSection = "home" | "dms" | "activity" | "files";

export const INITIAL_RAIL_SECTION: RailSection = "home";

export interface RailSectionEntry {
  section: RailSection;
  icon: LucideIcon;
  labelKey: string;
  fallback: string;
}

export const RAIL_SECTIONS: readonly RailSectionEntry[] = [
  { section: "home", icon: House, labelKey: "common.home", fallback: "Accueil" },
  {
    section: "dms",
    icon: MessageCircle,
    labelKey: "common.directMessages",
    fallback: "Messages directs",
  },
  { section: "activity", icon: Bell, labelKey: "common.activity", fallback: "Activité" },
  { section: "files", icon: FolderOpen, labelKey: "common.files", fallback: "Fichiers" },
];

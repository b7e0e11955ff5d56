export { WorkspaceRail, type WorkspaceRailProps, type RailUser } from "./views/WorkspaceRail";
export { NEW_ITEM_TOGGLE_ATTRIBUTE, USER_MENU_TOGGLE_ATTRIBUTE } from "./views/WorkspaceRail";
export { NewItemMenu, type NewItemMenuProps } from "./views/NewItemMenu";
export { ChannelSidebar, type ChannelSidebarProps } from "./views/ChannelSidebar";
export { ChannelRow, type ChannelRowProps } from "./views/ChannelRow";
export { ChannelMenu, type ChannelMenuProps } from "./views/ChannelMenu";
export { SidebarSection, type SidebarSectionProps } from "./views/SidebarSection";
export { MissionGroupBlock } from "./views/MissionGroupBlock";
export { SidebarStoresProvider, type SidebarStores } from "./stores";
export {
  INITIAL_RAIL_SECTION,
  RAIL_SECTIONS,
  type RailSection,
  type RailSectionEntry,
} from "./railSections";
export { ACTIVE_MISSION_STATUSES, isActiveMissionStatus } from "./logic/missionStatus";

import { useCallback, useMemo, useRef, useState, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { Bell, Plus, Search } from "lucide-react";
import { translate } from "../../../i18n";
import type { Channel, Id } from "../../../api/types";
import { draftChannelSet } from "../logic/draftMarks";
import type { Point } from "../logic/menuPlacement";
import { groupMissions } from "../logic/missionGroups";
import {
  directConversations,
  keepUnchangedParts,
  partitionChannels,
  type SidebarPartition,
} from "../logic/partition";
import type { RailSection } from "../railSections";
import { useChannelState, useMembershipActions } from "../stores";
import { ChannelMenu } from "./ChannelMenu";
import { ChannelRow, type OpenChannelMenu } from "./ChannelRow";
import {
  ChannelIcon,
  CustomSectionIcon,
  DirectIcon,
  FavoriteIcon,
  HiddenIcon,
  MissionIcon,
  ProjectIcon,
} from "./icons";
import { MissionGroupBlock } from "./MissionGroupBlock";
import { NowList } from "./NowList";
import { Shortcuts } from "./Shortcuts";
import { SidebarSection, type SectionMenuItem } from "./SidebarSection";

export interface ChannelSidebarProps {
  /** The channel open in the main region (from "/channels/<id>"). */
  activeChannelId?: Id | null;
  railSection?: RailSection;
  /** Channels holding a composer draft (thread drafts count for their channel). */
  draftChannelIds?: readonly Id[];
  onCreateChannel?: () => void;
  onCreateProject?: () => void;
  onNewDirectMessage?: () => void;
  /** The content of the "activity" rail section; a placeholder is shown without it. */
  renderActivity?: () => ReactNode;
  /** The content of the "files" rail section; its label alone is shown without it. */
  renderFiles?: () => ReactNode;
}

interface OpenMenu {
  channelId: Id;
  pointer: Point;
}

interface ListContext {
  activeChannelId: Id | null;
  draftChannels: ReadonlySet<Id>;
  onOpenMenu?: OpenChannelMenu;
}

function rowsOf(channels: readonly Channel[], context: ListContext, showDraftMark = true) {
  return channels.map((channel) => (
    <ChannelRow
      key={channel.id}
      channelId={channel.id}
      active={channel.id === context.activeChannelId}
      hasDraft={context.draftChannels.has(channel.id)}
      showDraftMark={showDraftMark}
      onOpenMenu={context.onOpenMenu}
    />
  ));
}

/** The channel list split into sections; lists a change left alone keep their identity. */
function useKeptPartition(channels: readonly Channel[]): SidebarPartition {
  const kept = useRef<SidebarPartition | null>(null);
  return useMemo(() => {
    kept.current = keepUnchangedParts(kept.current, partitionChannels(channels));
    return kept.current;
  }, [channels]);
}

/** The dark column listing channels, conversations, projects and missions for the rail's section. */
export function ChannelSidebar({
  activeChannelId = null,
  railSection = "home",
  draftChannelIds,
  onCreateChannel,
  onCreateProject,
  onNewDirectMessage,
  renderActivity,
  renderFiles,
}: ChannelSidebarProps) {
  const channels = useChannelState((state) => state.channels);
  const draftChannels = useMemo(() => draftChannelSet(draftChannelIds), [draftChannelIds]);
  const actions = useMembershipActions();
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const openMenu = useCallback<OpenChannelMenu>(
    (channelId, x, y) => setMenu({ channelId, pointer: { x, y } }),
    [],
  );
  const closeMenu = useCallback(() => setMenu(null), []);
  const partition = useKeptPartition(channels);
  const sectionNames = useMemo(
    () => partition.customSections.map((section) => section.name),
    [partition],
  );

  const context: ListContext = {
    activeChannelId,
    draftChannels,
    onOpenMenu: actions ? openMenu : undefined,
  };

  let body: ReactNode;
  switch (railSection) {
    case "dms":
      body = (
        <DirectMessagesView
          channels={channels}
          context={context}
          onNewDirectMessage={onNewDirectMessage}
        />
      );
      break;
    case "activity":
      body = renderActivity ? renderActivity() : <ActivityPlaceholder />;
      break;
    case "files":
      body = renderFiles ? (
        renderFiles()
      ) : (
        <div
          data-testid="sidebar-files"
          className="flex h-full items-center justify-center text-sm text-slate-500"
        >
          {translate("common.files", "Fichiers")}
        </div>
      );
      break;
    default:
      body = (
        <HomeView
          partition={partition}
          context={context}
          onCreateChannel={onCreateChannel}
          onCreateProject={onCreateProject}
          onNewDirectMessage={onNewDirectMessage}
        />
      );
  }

  return (
    <aside
      data-testid="channel-sidebar"
      data-rail-section={railSection}
      className="flex h-full w-64 shrink-0 flex-col border-r border-black/30 bg-slate-900 text-slate-300 select-none"
    >
      <header
        data-drag-region=""
        data-testid="sidebar-header"
        className="flex h-12 shrink-0 items-center gap-2.5 border-b border-white/5 px-4"
      >
        <span
          aria-hidden="true"
          className="flex h-7 w-7 items-center justify-center rounded-lg bg-gradient-to-br from-indigo-500 to-violet-600 text-sm font-bold text-white shadow-sm"
        >
          n
        </span>
        <h1 className="text-[0.9375rem] font-semibold tracking-tight text-white">
          {translate("nav.title", "norvex")}
        </h1>
      </header>
      <div className="min-h-0 flex-1 overflow-y-auto pb-4 [&::-webkit-scrollbar]:w-2 [&::-webkit-scrollbar-thumb]:rounded-full [&::-webkit-scrollbar-thumb]:bg-white/10">
        {body}
      </div>
      {menu && actions ? (
        <ChannelMenu
          key={menu.channelId}
          channelId={menu.channelId}
          pointer={menu.pointer}
          sectionNames={sectionNames}
          actions={actions}
          onClose={closeMenu}
        />
      ) : null}
    </aside>
  );
}

const createItem = (label: string, onSelect?: () => void): SectionMenuItem[] =>
  onSelect
    ? [{ key: "create", label, icon: <Plus className="h-4 w-4" aria-hidden="true" />, onSelect }]
    : [];

// The same elements at every render: the memoised section headers keep them and skip redrawing.
const SECTION_ICONS = {
  favorites: <FavoriteIcon />,
  custom: <CustomSectionIcon />,
  channels: <ChannelIcon />,
  projects: <ProjectIcon />,
  missions: <MissionIcon />,
  dms: <DirectIcon />,
  hidden: <HiddenIcon />,
};

function HomeView({
  partition,
  context,
  onCreateChannel,
  onCreateProject,
  onNewDirectMessage,
}: {
  partition: SidebarPartition;
  context: ListContext;
  onCreateChannel?: () => void;
  onCreateProject?: () => void;
  onNewDirectMessage?: () => void;
}) {
  const navigate = useNavigate();
  const missionGroups = useMemo(() => groupMissions(partition.missions), [partition.missions]);
  const channelItems = useMemo<SectionMenuItem[]>(
    () => [
      {
        key: "browse",
        label: translate("common.browseChannelsAction", "Parcourir les canaux"),
        icon: <Search className="h-4 w-4" aria-hidden="true" />,
        onSelect: () => void navigate("/browse"),
      },
      ...createItem(translate("common.createChannel", "Créer un canal"), onCreateChannel),
    ],
    [navigate, onCreateChannel],
  );
  const projectItems = useMemo(
    () => createItem(translate("common.createProject", "Nouveau projet"), onCreateProject),
    [onCreateProject],
  );
  const directItems = useMemo(
    () => createItem(translate("common.newMessage", "Nouveau message"), onNewDirectMessage),
    [onNewDirectMessage],
  );

  return (
    <>
      <NowList visible={partition.visible} />
      <Shortcuts draftCount={context.draftChannels.size} onOpenDirectory={onNewDirectMessage} />
      <SidebarSection
        sectionKey="favorites"
        title={translate("common.favorites", "Favoris")}
        icon={SECTION_ICONS.favorites}
        defaultCollapsed={partition.favorites.length === 0}
      >
        {partition.favorites.length > 0 ? (
          rowsOf(partition.favorites, context)
        ) : (
          <p className="mx-2 px-2 py-1 text-xs text-slate-500 italic">
            {translate("common.noFavorites", "Aucun favori")}
          </p>
        )}
      </SidebarSection>
      {partition.customSections.map((section) => (
        <SidebarSection
          key={`custom:${section.name}`}
          sectionKey={`custom:${section.name}`}
          title={section.name}
          icon={SECTION_ICONS.custom}
        >
          {rowsOf(section.channels, context)}
        </SidebarSection>
      ))}
      <SidebarSection
        sectionKey="channels"
        title={translate("common.channels", "Canaux")}
        icon={SECTION_ICONS.channels}
        menuItems={channelItems}
      >
        {rowsOf(partition.channels, context)}
      </SidebarSection>
      {partition.projects.length > 0 ? (
        <SidebarSection
          sectionKey="projects"
          title={translate("common.projects", "Projets")}
          icon={SECTION_ICONS.projects}
          menuItems={projectItems}
        >
          {rowsOf(partition.projects, context)}
        </SidebarSection>
      ) : null}
      {missionGroups.length > 0 ? (
        <SidebarSection sectionKey="missions" title="Missions" icon={SECTION_ICONS.missions}>
          {missionGroups.map((group) => (
            <MissionGroupBlock
              key={group.key}
              group={group}
              activeChannelId={context.activeChannelId}
              draftChannels={context.draftChannels}
              onOpenMenu={context.onOpenMenu}
            />
          ))}
        </SidebarSection>
      ) : null}
      <SidebarSection
        sectionKey="dms"
        title={translate("common.directMessages", "Messages directs")}
        icon={SECTION_ICONS.dms}
        menuItems={directItems}
      >
        {rowsOf(partition.directs, context)}
      </SidebarSection>
      {partition.hidden.length > 0 ? (
        <SidebarSection
          sectionKey="hidden"
          title={`${translate("common.hiddenSection", "Masqués")} (${partition.hidden.length})`}
          icon={SECTION_ICONS.hidden}
          defaultCollapsed
        >
          {rowsOf(partition.hidden, context)}
        </SidebarSection>
      ) : null}
    </>
  );
}

function DirectMessagesView({
  channels,
  context,
  onNewDirectMessage,
}: {
  channels: readonly Channel[];
  context: ListContext;
  onNewDirectMessage?: () => void;
}) {
  const directs = useMemo(() => directConversations(channels), [channels]);
  const label = translate("common.directMessages", "Messages directs");
  return (
    <section data-testid="sidebar-dms" className="mt-3 flex flex-col gap-px">
      <div className="mx-2 mb-1 flex items-center justify-between px-2">
        <h2 className="text-sm font-semibold text-white">{label}</h2>
        {onNewDirectMessage ? (
          <button
            type="button"
            data-testid="sidebar-dms-new"
            title={translate("common.newMessage", "Nouveau message")}
            aria-label={translate("common.newMessage", "Nouveau message")}
            onClick={onNewDirectMessage}
            className="rounded-md p-1 text-slate-400 transition-colors hover:bg-white/10 hover:text-white"
          >
            <Plus className="h-4 w-4" aria-hidden="true" />
          </button>
        ) : null}
      </div>
      {rowsOf(directs, context, false)}
    </section>
  );
}

function ActivityPlaceholder() {
  return (
    <div
      data-testid="sidebar-activity-placeholder"
      className="flex h-full flex-col items-center justify-center gap-2 px-6 text-center text-slate-500"
    >
      <Bell className="h-6 w-6" aria-hidden="true" />
      <p className="text-sm">{translate("common.activity", "Activité")}</p>
    </div>
  );
}

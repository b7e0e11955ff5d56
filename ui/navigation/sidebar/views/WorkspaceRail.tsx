import { memo } from "react";
import { useNavigate } from "react-router";
import { Plus, Settings } from "lucide-react";
import { ActorAvatar } from "../../../common/ActorAvatar";
import { PresenceDot } from "../../../common/PresenceDot";
import { useOwnPresence } from "../../../common/ownPresence";
import { translate } from "../../../i18n";
import type { Id } from "../../../api/types";
import { RAIL_SECTIONS, type RailSection } from "../railSections";
import { useSidebarStores } from "../stores";

/** Marks the rail's "+" button: a press on it must not count as a press outside the new-item menu. */
export const NEW_ITEM_TOGGLE_ATTRIBUTE = "data-new-item-toggle";
/** Marks the rail's user button, for the same reason with the user menu. */
export const USER_MENU_TOGGLE_ATTRIBUTE = "data-user-menu-toggle";

export interface RailUser {
  id: Id;
  displayName: string;
  avatarUrl?: string | null;
  actorType?: string | null;
  avatarColor?: string | null;
}

export interface WorkspaceRailProps {
  activeSection: RailSection;
  onSectionChange?: (section: RailSection) => void;
  /** Toggles the new-item menu. */
  onCreate?: () => void;
  /** Without it, the gear button goes to "/settings". */
  onOpenSettings?: () => void;
  onToggleUserMenu?: () => void;
  currentUser?: RailUser | null;
}

const railButton =
  "flex items-center justify-center text-slate-400 transition-colors hover:text-white focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-indigo-400 disabled:opacity-40";

export const WorkspaceRail = memo(function WorkspaceRail({
  activeSection,
  onSectionChange,
  onCreate,
  onOpenSettings,
  onToggleUserMenu,
  currentUser,
}: WorkspaceRailProps) {
  const navigate = useNavigate();
  const createLabel = translate("common.create", "Créer");
  const settingsLabel = translate("common.settings", "Paramètres");

  return (
    <nav
      data-testid="workspace-rail"
      aria-label={translate("nav.title", "norvex")}
      className="flex h-full w-16 shrink-0 flex-col items-center bg-slate-950 text-slate-300 select-none"
    >
      <div data-drag-region="" data-testid="rail-drag-region" className="h-12 w-full shrink-0" />

      <ul className="flex w-full flex-col items-center gap-1 px-1.5">
        {RAIL_SECTIONS.map(({ section, icon: Icon, labelKey, fallback }) => {
          const label = translate(labelKey, fallback);
          const active = section === activeSection;
          return (
            <li key={section} className="w-full">
              <button
                type="button"
                data-testid={`rail-section-${section}`}
                aria-current={active ? "page" : undefined}
                title={label}
                disabled={!onSectionChange}
                onClick={() => onSectionChange?.(section)}
                className={`group flex w-full flex-col items-center gap-1 rounded-xl py-2 text-[0.625rem] leading-tight font-medium transition-colors focus-visible:outline-2 focus-visible:outline-indigo-400 ${
                  active ? "text-white" : "text-slate-400 hover:text-slate-100"
                }`}
              >
                <span
                  className={`flex h-9 w-9 items-center justify-center rounded-xl transition-colors ${
                    active
                      ? "bg-indigo-600 text-white shadow-md shadow-indigo-950/60"
                      : "group-hover:bg-white/10"
                  }`}
                >
                  <Icon className="h-[1.125rem] w-[1.125rem]" aria-hidden="true" />
                </span>
                <span className="line-clamp-2 w-full px-0.5 text-center break-words">{label}</span>
              </button>
            </li>
          );
        })}
      </ul>

      <div className="mt-auto flex flex-col items-center gap-3 pb-4">
        {onCreate ? (
          <button
            type="button"
            data-testid="rail-create"
            {...{ [NEW_ITEM_TOGGLE_ATTRIBUTE]: "" }}
            title={createLabel}
            aria-label={createLabel}
            onClick={onCreate}
            className={`${railButton} h-9 w-9 rounded-full bg-white/10 hover:bg-indigo-600`}
          >
            <Plus className="h-5 w-5" aria-hidden="true" />
          </button>
        ) : null}
        <button
          type="button"
          data-testid="rail-settings"
          title={settingsLabel}
          aria-label={settingsLabel}
          onClick={() => (onOpenSettings ? onOpenSettings() : navigate("/settings"))}
          className={`${railButton} h-9 w-9 rounded-xl hover:bg-white/10`}
        >
          <Settings className="h-5 w-5" aria-hidden="true" />
        </button>
        {currentUser ? (
          <button
            type="button"
            data-testid="rail-user"
            {...{ [USER_MENU_TOGGLE_ATTRIBUTE]: "" }}
            title={currentUser.displayName}
            disabled={!onToggleUserMenu}
            onClick={onToggleUserMenu}
            className="relative rounded-xl focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-indigo-400"
          >
            <ActorAvatar
              name={currentUser.displayName}
              actorId={currentUser.id}
              avatarUrl={currentUser.avatarUrl}
              actorType={currentUser.actorType}
              avatarColor={currentUser.avatarColor}
              className="h-9 w-9 rounded-xl"
            />
            <span className="absolute -right-0.5 -bottom-0.5 flex rounded-full ring-2 ring-slate-950">
              <OwnPresenceDot />
            </span>
          </button>
        ) : null}
      </div>
    </nav>
  );
});

/** The user's own dot: their chosen status while connected, grey while the connection is down. */
function OwnPresenceDot() {
  return <PresenceDot state={useOwnPresence(useSidebarStores().presenceStore)} />;
}

import { useEffect, useRef } from "react";
import { LogOut, Settings } from "lucide-react";
import { ActorAvatar } from "../../common/ActorAvatar";
import { ModalDialog } from "../../common/ModalDialog";
import type { CurrentUser } from "./currentUser";
import { NewDirectMessageDialog } from "../dialogs/NewDirectMessageDialog";
import { translate } from "../../i18n";
import type { FrameOverlay } from "./AppFrame";
import { USER_MENU_TOGGLE_ATTRIBUTE } from "../sidebar";

const PENDING_TITLES: Partial<Record<Exclude<FrameOverlay, null>, [string, string]>> = {
  createChannel: ["channels.createChannel", "Créer un canal"],
  newProject: ["common.createProject", "Nouveau projet"],
  settings: ["common.settings", "Paramètres"],
  search: ["common.search", "Rechercher"],
  agents: ["common.aiAgents", "Agents IA"],
};

/** The frame's dialogs and menus; the ones whose full views are still to come say so. */
export function FrameOverlays({
  overlay,
  onClose,
  onOpenSettings,
  onSignOut,
  version,
  user,
}: {
  user: CurrentUser;
  overlay: FrameOverlay;
  onClose: () => void;
  onOpenSettings: () => void;
  onSignOut: () => void;
  version: string;
}) {
  const pending = overlay ? PENDING_TITLES[overlay] : undefined;
  return (
    <>
      {overlay === "userMenu" ? (
        <UserMenu
          user={user}
          onClose={onClose}
          onOpenSettings={onOpenSettings}
          onSignOut={onSignOut}
          version={version}
        />
      ) : null}
      <NewDirectMessageDialog
        open={overlay === "newDirect"}
        onClose={onClose}
        currentUserId={user.id}
      />
      <ModalDialog
        open={pending !== undefined}
        onClose={onClose}
        title={pending ? translate(pending[0], { defaultValue: pending[1] }) : undefined}
      >
        <p className="text-sm text-slate-600" data-testid="pending-dialog">
          Cette fonction arrive bientôt dans norvex.
        </p>
      </ModalDialog>
    </>
  );
}

function UserMenu({
  user,
  onClose,
  onOpenSettings,
  onSignOut,
  version,
}: {
  user: CurrentUser;
  onClose: () => void;
  onOpenSettings: () => void;
  onSignOut: () => void;
  version: string;
}) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      const target = event.target as Element | null;
      // The rail's avatar button toggles the menu itself.
      if (target?.closest?.(`[${USER_MENU_TOGGLE_ATTRIBUTE}]`)) return;
      if (!ref.current?.contains(target as Node)) onClose();
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [onClose]);
  return (
    <div
      ref={ref}
      role="menu"
      data-testid="user-menu"
      className="fixed bottom-3 left-16 z-50 w-60 rounded-lg border border-slate-200 bg-white py-1 text-sm shadow-xl"
    >
      <div className="flex items-center gap-3 border-b border-slate-100 px-3 pt-2 pb-3">
        <ActorAvatar
          name={user.displayName}
          actorId={user.id}
          avatarUrl={user.avatarUrl}
          actorType={user.actorType}
          avatarColor={user.avatarColor}
          className="h-9 w-9 rounded-lg"
        />
        <div className="min-w-0">
          <p className="truncate font-semibold text-slate-900" data-testid="signed-in-user">
            {user.displayName}
          </p>
          {user.email ? <p className="truncate text-xs text-slate-500">{user.email}</p> : null}
        </div>
      </div>
      <button
        type="button"
        role="menuitem"
        className="flex w-full items-center gap-2 px-3 py-2 text-slate-700 hover:bg-slate-100"
        onClick={onOpenSettings}
      >
        <Settings className="h-4 w-4" aria-hidden="true" />
        {translate("common.settings")}
      </button>
      <button
        type="button"
        role="menuitem"
        className="flex w-full items-center gap-2 px-3 py-2 text-red-600 hover:bg-red-50"
        onClick={onSignOut}
        data-testid="sign-out"
      >
        <LogOut className="h-4 w-4" aria-hidden="true" />
        {translate("common.signOut")}
      </button>
      {version ? (
        <p className="border-t border-slate-100 px-3 pt-2 pb-1 text-xs text-slate-400">
          norvex {version}
        </p>
      ) : null}
    </div>
  );
}

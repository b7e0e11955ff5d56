import { useEffect, useRef } from "react";
import { LogOut, Settings } from "lucide-react";
import { ActorAvatar } from "../../common/ActorAvatar";
import type { CurrentUser } from "./currentUser";
import { translate } from "../../i18n";
import { USER_MENU_TOGGLE_ATTRIBUTE } from "../sidebar";

/** The menu under the rail's avatar: who is signed in, settings, sign-out and the version. */
export function UserMenu({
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

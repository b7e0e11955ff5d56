import { useState } from "react";
import { Bell, X } from "lucide-react";
import { translate } from "../../i18n";
import type { PermissionState } from "./notificationWatcher";

export const BANNER_DISMISSED_KEY = "norvex:notification-banner-dismissed";

export interface FlagStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

const pageStorage: FlagStorage = {
  getItem: (key) => globalThis.localStorage.getItem(key),
  setItem: (key, value) => globalThis.localStorage.setItem(key, value),
};

function dismissedIn(storage: FlagStorage): boolean {
  try {
    return storage.getItem(BANNER_DISMISSED_KEY) === "1";
  } catch {
    return false;
  }
}

/** Invites the user to allow notifications until they do or close the banner for good. */
export function NotificationBanner({
  permission,
  onEnable,
  storage = pageStorage,
}: {
  permission: PermissionState;
  onEnable: () => void;
  storage?: FlagStorage;
}) {
  const [dismissed, setDismissed] = useState(() => dismissedIn(storage));
  if (permission === "granted" || permission === "unknown" || dismissed) return null;
  return (
    <div
      className="flex w-full items-center gap-3 border-b border-indigo-200 bg-indigo-50 px-4 py-1.5 text-xs text-indigo-900"
      data-testid="notification-banner"
    >
      <Bell className="h-4 w-4 shrink-0 text-indigo-500" aria-hidden="true" />
      <span className="flex-1">Activez les notifications pour ne manquer aucun message</span>
      <button
        type="button"
        onClick={onEnable}
        className="rounded bg-indigo-600 px-2.5 py-1 font-medium text-white hover:bg-indigo-700"
      >
        Activer
      </button>
      <button
        type="button"
        aria-label={translate("common.close", { defaultValue: "Fermer" })}
        className="rounded p-1 text-indigo-400 hover:bg-indigo-100 hover:text-indigo-700"
        onClick={() => {
          try {
            storage.setItem(BANNER_DISMISSED_KEY, "1");
          } catch {
            // The banner still goes away for this run.
          }
          setDismissed(true);
        }}
      >
        <X className="h-3.5 w-3.5" />
      </button>
    </div>
  );
}

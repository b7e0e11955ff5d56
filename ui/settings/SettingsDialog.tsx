import { useEffect, useId, useMemo, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { X } from "lucide-react";
import { useStore } from "zustand";
import { useOptionalApi } from "../api/context";
import type { Profile } from "../api/types";
import { translate } from "../i18n";
import { authStore, useAuthStore } from "../state/authStore";
import { PreferencesTab } from "./PreferencesTab";
import { ProfileTab } from "./ProfileTab";
import { createSettingsEditor } from "./settingsEditor";
import { settingsApi } from "./userSettings";

type Tab = "profile" | "preferences";

export interface SettingsDialogProps {
  open: boolean;
  onClose: () => void;
  /** The signed-in user; the auth store's user when not given. */
  user?: Profile | null;
  /** Shows "Se déconnecter" on the profile tab when given. */
  onSignOut?: () => void;
  /** Receives the new profile after a picture upload; the auth store's user is updated when not given. */
  onProfileUpdated?: (profile: Profile) => void;
}

const defaultProfileUpdated = (profile: Profile) => authStore.getState().setUser(profile);

/** The settings and profile dialog opened from the rail's gear and the user menu. */
export function SettingsDialog({
  open,
  onClose,
  user,
  onSignOut,
  onProfileUpdated = defaultProfileUpdated,
}: SettingsDialogProps) {
  const storedUser = useAuthStore((s) => s.user);
  const profile = user ?? storedUser;
  if (!open || !profile) return null;
  return (
    <SettingsPanel
      onClose={onClose}
      user={profile}
      onSignOut={onSignOut}
      onProfileUpdated={onProfileUpdated}
    />
  );
}

// Mounted only while open: reopening starts from nothing and reloads the preferences.
function SettingsPanel({
  onClose,
  user,
  onSignOut,
  onProfileUpdated,
}: {
  onClose: () => void;
  user: Profile;
  onSignOut?: () => void;
  onProfileUpdated: (profile: Profile) => void;
}) {
  const api = useOptionalApi();
  const [tab, setTab] = useState<Tab>("profile");
  const editor = useMemo(
    () =>
      createSettingsEditor(
        api
          ? settingsApi(api.client)
          : {
              load: () => Promise.reject(new Error("offline")),
              save: () => Promise.reject(new Error("offline")),
            },
      ),
    [api],
  );
  const saving = useStore(editor.store, (s) => s.saving);
  const titleId = useId();
  const panel = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  // Escape closes; focus goes into the dialog and back to where it was afterwards.
  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    panel.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.stopPropagation();
        closeRef.current();
      }
    };
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("keydown", onKey);
      previous?.focus?.();
    };
  }, []);

  const tabs: Array<{ id: Tab; label: string }> = [
    { id: "profile", label: translate("settings.profile", { defaultValue: "Profil" }) },
    {
      id: "preferences",
      label: translate("settings.preferences", { defaultValue: "Préférences" }),
    },
  ];
  const signOut = onSignOut
    ? () => {
        onClose();
        onSignOut();
      }
    : undefined;

  const dialog = (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-slate-900/40 p-4 backdrop-blur-sm"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
      data-testid="settings-overlay"
    >
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        className="flex max-h-[90vh] w-full max-w-xl flex-col overflow-hidden rounded-xl bg-white shadow-2xl outline-none"
        data-testid="settings-dialog"
      >
        <header className="flex items-center gap-3 border-b border-slate-200 px-5 py-3">
          <h2 id={titleId} className="text-base font-semibold text-slate-900">
            {translate("settings.title", { defaultValue: "Paramètres" })}
          </h2>
          {saving ? (
            <span
              className="text-xs text-slate-400"
              aria-live="polite"
              data-testid="settings-saving"
            >
              {translate("common.settingsPage.saving", { defaultValue: "Enregistrement..." })}
            </span>
          ) : null}
          <button
            type="button"
            onClick={onClose}
            aria-label={translate("common.close", { defaultValue: "Fermer" })}
            className="ml-auto rounded-md p-1 text-slate-500 hover:bg-slate-100 hover:text-slate-700"
          >
            <X className="h-5 w-5" aria-hidden="true" />
          </button>
        </header>
        <div role="tablist" className="flex gap-1 border-b border-slate-200 px-5">
          {tabs.map((item) => (
            <button
              key={item.id}
              type="button"
              role="tab"
              id={`${titleId}-${item.id}`}
              aria-selected={tab === item.id}
              aria-controls={`${titleId}-${item.id}-panel`}
              onClick={() => setTab(item.id)}
              onKeyDown={(event) => {
                if (event.key === "ArrowRight" || event.key === "ArrowLeft") {
                  event.preventDefault();
                  setTab((current) => (current === "profile" ? "preferences" : "profile"));
                }
              }}
              className={`-mb-px border-b-2 px-3 py-2 text-sm font-medium ${
                tab === item.id
                  ? "border-indigo-600 text-indigo-700"
                  : "border-transparent text-slate-500 hover:text-slate-700"
              }`}
            >
              {item.label}
            </button>
          ))}
        </div>
        <div
          role="tabpanel"
          id={`${titleId}-${tab}-panel`}
          aria-labelledby={`${titleId}-${tab}`}
          className="min-h-0 flex-1 overflow-y-auto px-5 py-5"
        >
          {tab === "profile" ? (
            <ProfileTab
              user={user}
              uploadAvatar={api ? (file) => api.me.uploadAvatar(file) : undefined}
              onProfileUpdated={onProfileUpdated}
              onSignOut={signOut}
            />
          ) : (
            <PreferencesTab editor={editor} />
          )}
        </div>
      </div>
    </div>
  );
  return createPortal(dialog, document.body);
}

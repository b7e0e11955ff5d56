import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { BellOff, BellRing, LogOut, Moon, Settings, Smile, Sun } from "lucide-react";
import { useOptionalApi } from "../../api/context";
import { ActorAvatar } from "../../common/ActorAvatar";
import { PresenceDot } from "../../common/PresenceDot";
import { presenceText, useOwnPresence } from "../../common/ownPresence";
import { translate } from "../../i18n";
import { useMyPresence } from "../../realtime/hooks";
import { usePresenceStore } from "../../realtime/presenceStore";
import { rememberSettingsChange, settingsApi } from "../../settings/userSettings";
import { USER_MENU_TOGGLE_ATTRIBUTE } from "../sidebar";
import type { CurrentUser } from "./currentUser";

export const STATUS_PRESETS = ["😊", "📅", "🏠", "🚗", "🤒", "🎉", "💻", "☕"] as const;
export const CUSTOM_STATUS_LIMIT = 100;

/** The presence actions the menu needs (the user's own presence handle). */
export interface PresenceActions {
  setAway(): void;
  setAvailable(): void;
  updateCustomStatus(emoji: string, text: string): void;
  clearCustomStatus(): void;
}

/**
 * The status menu under the rail's avatar: presence and custom status, do-not-disturb in one
 * click, settings, sign-out and the version. A menu for the keyboard too: arrows move between its
 * items, Escape closes it, and focus goes back to the avatar button that opened it.
 */
export function UserMenu({
  user,
  onClose,
  onOpenSettings,
  onSignOut,
  version,
  presence: givenPresence,
}: {
  user: CurrentUser;
  onClose: () => void;
  onOpenSettings: () => void;
  onSignOut?: () => void;
  version?: string;
  /** The user's own presence handle; the frame's when not given. */
  presence?: PresenceActions | null;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const api = useOptionalApi();
  const ownPresence = useMyPresence();
  const presence = givenPresence === undefined ? ownPresence : givenPresence;
  const myStatus = usePresenceStore((s) => s.myStatus);
  const shown = useOwnPresence();
  const myCustomStatus = usePresenceStore((s) => s.myCustomStatus);
  const [dnd, setDnd] = useState(false);
  const [dndSettled, setDndSettled] = useState(false);
  const [editing, setEditing] = useState(false);

  // Focus goes back to the opener when the menu goes, however it closes.
  useEffect(() => {
    const opener =
      (document.activeElement instanceof HTMLElement && document.activeElement !== document.body
        ? document.activeElement
        : null) ?? document.querySelector<HTMLElement>(`[${USER_MENU_TOGGLE_ATTRIBUTE}]`);
    ref.current?.querySelector<HTMLElement>('[role="menuitem"]:not([disabled])')?.focus();
    return () => {
      // A dialog opened from the menu takes focus itself; anything else gives it back.
      if (!document.querySelector('[role="dialog"]')) opener?.focus?.();
    };
  }, []);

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

  // Do-not-disturb is read afresh at every opening; until then its button waits.
  useEffect(() => {
    if (!api) return;
    let live = true;
    settingsApi(api.client)
      .load()
      .then(
        (settings) => live && setDnd(settings.dndEnabled === true),
        () => {},
      )
      .finally(() => live && setDndSettled(true));
    return () => {
      live = false;
    };
  }, [api]);

  const toggleDnd = useCallback(() => {
    if (!api) return;
    const next = !dnd;
    setDnd(next);
    rememberSettingsChange({ dndEnabled: next });
    settingsApi(api.client)
      .save({ dndEnabled: next })
      .catch(() => {
        setDnd(!next);
        rememberSettingsChange({ dndEnabled: !next });
      });
  }, [api, dnd]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      if (editing) setEditing(false);
      else onClose();
      return;
    }
    const moves: Record<string, (index: number, count: number) => number> = {
      ArrowDown: (i, n) => (i + 1) % n,
      ArrowUp: (i, n) => (i - 1 + n) % n,
      Home: () => 0,
      End: (_i, n) => n - 1,
    };
    const move = moves[event.key];
    if (!move) return;
    // Inside the status text field the arrows move the caret.
    if (event.target instanceof HTMLInputElement && (event.key === "Home" || event.key === "End"))
      return;
    const items = Array.from(
      ref.current?.querySelectorAll<HTMLElement>('[role="menuitem"]:not([disabled])') ?? [],
    );
    if (items.length === 0) return;
    event.preventDefault();
    const index = items.indexOf(document.activeElement as HTMLElement);
    items[index < 0 ? 0 : move(index, items.length)]?.focus();
  };

  const away = myStatus === "away";
  const item =
    "flex w-full items-center gap-2 px-3 py-2 text-left text-slate-700 hover:bg-slate-100 focus:bg-slate-100 focus:outline-none disabled:opacity-50";

  return (
    <div
      ref={ref}
      role="menu"
      aria-label={user.displayName}
      data-testid="user-menu"
      onKeyDown={onKeyDown}
      className="fixed bottom-3 left-16 z-50 w-72 rounded-lg border border-slate-200 bg-white py-1 text-sm shadow-xl"
    >
      <div className="flex items-center gap-3 border-b border-slate-100 px-3 pt-2 pb-3">
        <span className="relative">
          <ActorAvatar
            name={user.displayName}
            actorId={user.id}
            avatarUrl={user.avatarUrl}
            actorType={user.actorType}
            avatarColor={user.avatarColor}
            className="h-9 w-9 rounded-lg"
          />
          <PresenceDot
            state={shown}
            className="absolute -right-0.5 -bottom-0.5 ring-2 ring-white"
          />
        </span>
        <div className="min-w-0">
          <p className="truncate font-semibold text-slate-900" data-testid="signed-in-user">
            {user.displayName}
          </p>
          <p className="truncate text-xs text-slate-500" data-testid="my-status">
            {presenceText(shown)}
          </p>
          {myCustomStatus ? (
            <p className="truncate text-xs text-slate-600" data-testid="my-custom-status">
              {myCustomStatus.emoji} {myCustomStatus.text}
            </p>
          ) : null}
        </div>
      </div>

      {editing && presence ? (
        <CustomStatusEditor
          initialEmoji={myCustomStatus?.emoji ?? ""}
          initialText={myCustomStatus?.text ?? ""}
          onSave={(emoji, text) => {
            presence.updateCustomStatus(emoji, text);
            setEditing(false);
            onClose();
          }}
          onClear={() => {
            presence.clearCustomStatus();
            setEditing(false);
            onClose();
          }}
          onCancel={() => setEditing(false)}
        />
      ) : (
        <button
          type="button"
          role="menuitem"
          className={item}
          disabled={!presence}
          onClick={() => setEditing(true)}
          data-testid="update-status"
        >
          <Smile className="h-4 w-4" aria-hidden="true" />
          {translate("common.updateStatus", { defaultValue: "Mettre à jour le statut" })}
        </button>
      )}
      <button
        type="button"
        role="menuitem"
        className={item}
        disabled={!presence}
        onClick={() => {
          if (away) presence?.setAvailable();
          else presence?.setAway();
          onClose();
        }}
        data-testid="presence-toggle"
      >
        {away ? (
          <Sun className="h-4 w-4" aria-hidden="true" />
        ) : (
          <Moon className="h-4 w-4" aria-hidden="true" />
        )}
        {away ? "Se remettre disponible" : "Se mettre absent"}
      </button>
      <button
        type="button"
        role="menuitem"
        className={item}
        disabled={!dndSettled || !api}
        onClick={toggleDnd}
        data-testid="dnd-toggle"
        aria-pressed={dnd}
      >
        {dnd ? (
          <BellRing className="h-4 w-4" aria-hidden="true" />
        ) : (
          <BellOff className="h-4 w-4" aria-hidden="true" />
        )}
        {dnd ? "Réactiver les notifications" : "Suspendre les notifications"}
      </button>
      <div className="my-1 border-t border-slate-100" />
      <button type="button" role="menuitem" className={item} onClick={onOpenSettings}>
        <Settings className="h-4 w-4" aria-hidden="true" />
        {translate("common.settings")}
      </button>
      {onSignOut ? (
        <button
          type="button"
          role="menuitem"
          className="flex w-full items-center gap-2 px-3 py-2 text-left text-red-600 hover:bg-red-50 focus:bg-red-50 focus:outline-none"
          onClick={() => {
            onClose();
            onSignOut();
          }}
          data-testid="sign-out"
        >
          <LogOut className="h-4 w-4" aria-hidden="true" />
          {translate("common.signOut")}
        </button>
      ) : null}
      {version ? (
        <p className="border-t border-slate-100 px-3 pt-2 pb-1 text-xs text-slate-400">
          norvex v{version}
        </p>
      ) : null}
    </div>
  );
}

function CustomStatusEditor({
  initialEmoji,
  initialText,
  onSave,
  onClear,
  onCancel,
}: {
  initialEmoji: string;
  initialText: string;
  onSave: (emoji: string, text: string) => void;
  onClear: () => void;
  onCancel: () => void;
}) {
  const [emoji, setEmoji] = useState(initialEmoji);
  const [text, setText] = useState(initialText);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);
  const trimmed = text.trim();
  const canSave = emoji !== "" || trimmed !== "";
  const save = () => {
    if (canSave) onSave(emoji, trimmed);
  };

  return (
    <div className="space-y-2 px-3 py-2" data-testid="custom-status-editor">
      <div className="flex flex-wrap gap-1" role="group" aria-label="Emoji">
        {STATUS_PRESETS.map((preset) => (
          <button
            key={preset}
            type="button"
            role="menuitem"
            aria-pressed={emoji === preset}
            onClick={() => setEmoji((current) => (current === preset ? "" : preset))}
            className={`flex h-8 w-8 items-center justify-center rounded-md text-lg hover:bg-slate-100 focus:ring-2 focus:ring-indigo-400 focus:outline-none ${
              emoji === preset ? "bg-indigo-100 ring-1 ring-indigo-400" : ""
            }`}
          >
            {preset}
          </button>
        ))}
      </div>
      <input
        ref={field}
        type="text"
        value={text}
        maxLength={CUSTOM_STATUS_LIMIT}
        placeholder="Quel est votre statut ?"
        onChange={(event) => setText(event.target.value.slice(0, CUSTOM_STATUS_LIMIT))}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            save();
          } else if (event.key === "Escape") {
            event.preventDefault();
            event.stopPropagation();
            onCancel();
          }
        }}
        className="w-full rounded-md border border-slate-300 px-2 py-1 text-sm focus:border-indigo-500 focus:outline-none"
        data-testid="custom-status-text"
      />
      <div className="flex justify-end gap-2">
        <button
          type="button"
          role="menuitem"
          onClick={onClear}
          className="rounded-md px-2 py-1 text-xs text-slate-600 hover:bg-slate-100"
        >
          Effacer
        </button>
        <button
          type="button"
          role="menuitem"
          disabled={!canSave}
          onClick={save}
          className="rounded-md bg-indigo-600 px-2 py-1 text-xs font-medium text-white hover:bg-indigo-700 disabled:opacity-50"
        >
          Enregistrer
        </button>
      </div>
    </div>
  );
}

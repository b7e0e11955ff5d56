// The per-user server settings (digest, message preview, do-not-disturb) and the one local
// preference (desktop notifications): the rules the settings dialog, the status menu and the
// notification watcher share, and the one place that remembers the latest known settings record.
import { createStore } from "zustand/vanilla";
import type { ApiClient } from "../api/client";
import { apiPath } from "../api/paths";
import type { UserSettings } from "../api/types";

export const DESKTOP_NOTIFICATIONS_KEY = "norvex_desktop_notifications_enabled";
export const DND_DEFAULT_START = "22:00";
export const DND_DEFAULT_END = "08:00";

export const DIGEST_INTERVALS = [
  { minutes: 15, key: "common.settingsPage.every15min", fallback: "Toutes les 15 minutes" },
  { minutes: 30, key: "common.settingsPage.every30min", fallback: "Toutes les 30 minutes" },
  { minutes: 60, key: "common.settingsPage.every1h", fallback: "Toutes les heures" },
  { minutes: 240, key: "common.settingsPage.every4h", fallback: "Toutes les 4 heures" },
] as const;

interface ReadableStorage {
  getItem(key: string): string | null;
}
interface WritableStorage {
  setItem(key: string, value: string): void;
}

/** Desktop notifications are off only when the stored text is "false"; a storage failure reads as on. */
export function desktopNotificationsEnabled(storage: ReadableStorage | null | undefined): boolean {
  try {
    return storage?.getItem(DESKTOP_NOTIFICATIONS_KEY) !== "false";
  } catch {
    return true;
  }
}

/** Writes the switch as "true" or "false"; an unavailable storage drops the write silently. */
export function setDesktopNotificationsEnabled(
  storage: WritableStorage | null | undefined,
  enabled: boolean,
): void {
  try {
    storage?.setItem(DESKTOP_NOTIFICATIONS_KEY, enabled ? "true" : "false");
  } catch {
    // Storage refused: the preference keeps reading as on.
  }
}

export function pageStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** camelCase → snake_case: every capital becomes "_" and its lower-case form. */
export function snakeCaseKey(key: string): string {
  return key.replace(/[A-Z]/g, (capital) => `_${capital.toLowerCase()}`);
}

/** The PATCH body of one change: only the changed keys, in snake case. */
export function settingsPatchBody(change: Partial<UserSettings>): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(change)) body[snakeCaseKey(key)] = value;
  return body;
}

export function dndStartOf(settings: UserSettings | null | undefined): string {
  return settings?.dndStart || DND_DEFAULT_START;
}

export function dndEndOf(settings: UserSettings | null | undefined): string {
  return settings?.dndEnd || DND_DEFAULT_END;
}

function minutesOf(clock: string): number | null {
  const match = /^(\d{1,2}):(\d{2})$/.exec(clock);
  if (!match) return null;
  const hours = Number(match[1]);
  const minutes = Number(match[2]);
  if (hours > 23 || minutes > 59) return null;
  return hours * 60 + minutes;
}

/**
 * Whether `now` (local time) falls inside the do-not-disturb window of an enabled record. The
 * window runs from its start up to, not including, its end and wraps past midnight when the end
 * comes first ("22:00" to "08:00"); equal start and end cover the whole day.
 */
export function insideDndWindow(settings: UserSettings | null | undefined, now: Date): boolean {
  if (!settings?.dndEnabled) return false;
  const start = minutesOf(dndStartOf(settings)) ?? minutesOf(DND_DEFAULT_START)!;
  const end = minutesOf(dndEndOf(settings)) ?? minutesOf(DND_DEFAULT_END)!;
  const current = now.getHours() * 60 + now.getMinutes();
  if (start === end) return true;
  return start < end ? current >= start && current < end : current >= start || current < end;
}

/** Do-not-disturb holds a notification back unless it is a mention and mentions may pass. */
export function heldBackByDnd(
  settings: UserSettings | null | undefined,
  now: Date,
  mentionsUser: boolean,
): boolean {
  if (!insideDndWindow(settings, now)) return false;
  return !(mentionsUser && settings?.mentionsBypassDnd === true);
}

export function settingsApi(client: Pick<ApiClient, "get" | "patch">) {
  return {
    load: () => client.get<UserSettings>(apiPath`/settings`),
    save: (change: Partial<UserSettings>) =>
      client.patch<UserSettings>(apiPath`/settings`, settingsPatchBody(change)),
  };
}

/**
 * The latest settings record this client knows of: loaded at the frame's start by the notification
 * watcher and kept current by the dialog and the status menu, so a change applies at once.
 */
export const knownSettings = createStore<{ settings: UserSettings | null }>()(() => ({
  settings: null,
}));

export function rememberSettings(settings: UserSettings | null): void {
  knownSettings.setState({ settings });
}

export function rememberSettingsChange(change: Partial<UserSettings>): void {
  const current = knownSettings.getState().settings;
  knownSettings.setState({ settings: { ...(current ?? {}), ...change } });
}

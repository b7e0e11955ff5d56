// The preferences tab's record: loaded once, every change shown at once, sent as a PATCH of only
// the changed keys, and rolled back when the server refuses it.
import { createStore } from "zustand/vanilla";
import type { UserSettings } from "../api/types";
import { rememberSettings } from "./userSettings";

export interface SettingsEditorState {
  settings: UserSettings | null;
  loading: boolean;
  saving: boolean;
}

export interface SettingsPort {
  load(): Promise<UserSettings>;
  save(change: Partial<UserSettings>): Promise<unknown>;
}

export function createSettingsEditor(port: SettingsPort) {
  const store = createStore<SettingsEditorState>()(() => ({
    settings: null,
    loading: false,
    saving: false,
  }));
  let pendingSaves = 0;
  let loadAttempted = false;

  return {
    store,
    /** The first call loads the record; a failed load stays silent (the tab shows nothing). */
    async ensureLoaded(): Promise<void> {
      if (loadAttempted || store.getState().settings) return;
      loadAttempted = true;
      store.setState({ loading: true });
      try {
        const settings = await port.load();
        store.setState({ settings, loading: false });
        rememberSettings(settings);
      } catch {
        store.setState({ loading: false });
      }
    },
    async change(change: Partial<UserSettings>): Promise<void> {
      const previous = store.getState().settings;
      if (!previous) return;
      const merged = { ...previous, ...change };
      pendingSaves += 1;
      store.setState({ settings: merged, saving: true });
      rememberSettings(merged);
      try {
        await port.save(change);
      } catch {
        // Only this change is undone; later changes already on screen keep their values.
        const current = store.getState().settings ?? previous;
        const restored = { ...current };
        for (const key of Object.keys(change) as Array<keyof UserSettings>) {
          if (current[key] === merged[key])
            (restored as Record<string, unknown>)[key] = previous[key];
        }
        store.setState({ settings: restored });
        rememberSettings(restored);
      } finally {
        pendingSaves -= 1;
        if (pendingSaves === 0) store.setState({ saving: false });
      }
    },
  };
}

export type SettingsEditor = ReturnType<typeof createSettingsEditor>;

import { useEffect, useState } from "react";
import { Moon } from "lucide-react";
import { useStore } from "zustand";
import type { UserSettings } from "../api/types";
import { translate } from "../i18n";
import type { SettingsEditor } from "./settingsEditor";
import { Switch } from "./Switch";
import {
  DIGEST_INTERVALS,
  desktopNotificationsEnabled,
  dndEndOf,
  dndStartOf,
  pageStorage,
  setDesktopNotificationsEnabled,
} from "./userSettings";

const t = (key: string, fallback: string, values?: Record<string, string>) =>
  translate(`common.settingsPage.${key}`, { defaultValue: fallback, ...values });

/** E-mail digest, desktop notifications and previews, do-not-disturb and its schedule. */
export function PreferencesTab({ editor }: { editor: SettingsEditor }) {
  const { settings, loading } = useStore(editor.store);
  const [desktopOn, setDesktopOn] = useState(() => desktopNotificationsEnabled(pageStorage()));

  useEffect(() => {
    void editor.ensureLoaded();
  }, [editor]);

  if (loading) {
    return (
      <p
        className="py-8 text-center text-slate-400"
        aria-busy="true"
        data-testid="settings-loading"
      >
        ...
      </p>
    );
  }
  if (!settings) return <div data-testid="settings-preferences" />;

  const change = (patch: Partial<UserSettings>) => void editor.change(patch);
  const start = dndStartOf(settings);
  const end = dndEndOf(settings);

  return (
    <div className="space-y-6" data-testid="settings-preferences">
      <Section title={t("emailDigestSection", "Emails")}>
        <Switch
          label={t("emailDigest", "Résumé par e-mail")}
          description={t("emailDigestDesc", "")}
          checked={settings.emailDigestEnabled === true}
          onChange={(on) => change({ emailDigestEnabled: on })}
        />
        {settings.emailDigestEnabled ? (
          <label className="flex items-start justify-between gap-4 py-2">
            <span className="min-w-0">
              <span className="block text-sm font-medium text-slate-800">
                {t("digestInterval", "Fréquence")}
              </span>
              <span className="block text-xs text-slate-500">{t("digestIntervalDesc", "")}</span>
            </span>
            <select
              className="rounded-md border border-slate-300 bg-white px-2 py-1 text-sm"
              value={String(settings.emailDigestInterval ?? "")}
              onChange={(event) => change({ emailDigestInterval: Number(event.target.value) })}
              data-testid="digest-interval"
            >
              {settings.emailDigestInterval !== undefined &&
              !DIGEST_INTERVALS.some((i) => i.minutes === settings.emailDigestInterval) ? (
                <option value={String(settings.emailDigestInterval)} disabled>
                  {settings.emailDigestInterval} min
                </option>
              ) : null}
              {DIGEST_INTERVALS.map((interval) => (
                <option key={interval.minutes} value={String(interval.minutes)}>
                  {translate(interval.key, { defaultValue: interval.fallback })}
                </option>
              ))}
            </select>
          </label>
        ) : null}
      </Section>

      <Section title={t("pushSection", "Notifications push")}>
        <Switch
          label={t("webPush", "Notifications bureau")}
          description={t("webPushDesc", "")}
          checked={desktopOn}
          onChange={(on) => {
            setDesktopNotificationsEnabled(pageStorage(), on);
            setDesktopOn(on);
          }}
          testId="desktop-notifications-switch"
        />
        <Switch
          label={t("messagePreview", "Aperçu des messages")}
          description={t("messagePreviewDesc", "")}
          checked={settings.showMessagePreview === true}
          onChange={(on) => change({ showMessagePreview: on })}
        />
      </Section>

      <Section title={t("dndSection", "Ne pas déranger")}>
        <Switch
          label={t("dnd", "Ne pas déranger")}
          description={t("dndDesc", "")}
          checked={settings.dndEnabled === true}
          onChange={(on) => change({ dndEnabled: on })}
          testId="dnd-switch"
        />
        {settings.dndEnabled ? (
          <>
            <div className="flex items-center gap-4 py-2">
              <TimeField
                label={t("from", "De")}
                value={start}
                onChange={(value) => change({ dndStart: value })}
              />
              <TimeField
                label={t("to", "À")}
                value={end}
                onChange={(value) => change({ dndEnd: value })}
              />
            </div>
            <Switch
              label={t("mentionsBypassDnd", "Laisser passer les mentions")}
              description={t("mentionsBypassDndDesc", "")}
              checked={settings.mentionsBypassDnd === true}
              onChange={(on) => change({ mentionsBypassDnd: on })}
            />
            <p
              className="flex items-center gap-2 rounded-md bg-indigo-50 px-3 py-2 text-xs text-indigo-800"
              data-testid="dnd-info"
            >
              <Moon className="h-4 w-4 shrink-0" aria-hidden="true" />
              {t("dndScheduleInfo", "Les notifications sont suspendues de {{start}} à {{end}}", {
                start,
                end,
              })}
            </p>
          </>
        ) : null}
      </Section>
    </div>
  );
}

function Section({ title, children }: { title: string; children: React.ReactNode }) {
  return (
    <section>
      <h3 className="mb-1 text-xs font-semibold tracking-wide text-slate-500 uppercase">{title}</h3>
      <div className="divide-y divide-slate-100">{children}</div>
    </section>
  );
}

function TimeField({
  label,
  value,
  onChange,
}: {
  label: string;
  value: string;
  onChange: (value: string) => void;
}) {
  return (
    <label className="flex items-center gap-2 text-sm text-slate-700">
      {label}
      <input
        type="time"
        value={value}
        onChange={(event) => onChange(event.target.value)}
        className="rounded-md border border-slate-300 px-2 py-1 text-sm"
      />
    </label>
  );
}

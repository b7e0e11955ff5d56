import { describe, expect, it } from "vitest";
import type { UserSettings } from "../api/types";
import {
  DESKTOP_NOTIFICATIONS_KEY,
  desktopNotificationsEnabled,
  heldBackByDnd,
  insideDndWindow,
  setDesktopNotificationsEnabled,
  settingsPatchBody,
} from "./userSettings";

const at = (clock: string) => new Date(`2026-03-10T${clock}:00`);

describe("do-not-disturb window", () => {
  it.each([
    ["inside an overnight window, evening", { dndStart: "22:00", dndEnd: "08:00" }, "23:30", true],
    ["inside an overnight window, morning", { dndStart: "22:00", dndEnd: "08:00" }, "07:59", true],
    ["at the end of the window", { dndStart: "22:00", dndEnd: "08:00" }, "08:00", false],
    ["outside an overnight window", { dndStart: "22:00", dndEnd: "08:00" }, "12:00", false],
    ["inside a daytime window", { dndStart: "12:00", dndEnd: "14:00" }, "13:00", true],
    ["outside a daytime window", { dndStart: "12:00", dndEnd: "14:00" }, "14:30", false],
    ["defaults when absent", {}, "23:00", true],
    ["equal start and end: all day", { dndStart: "09:00", dndEnd: "09:00" }, "15:00", true],
  ])("%s", (_name, window, clock, inside) => {
    const settings: UserSettings = { dndEnabled: true, ...window };
    expect(insideDndWindow(settings, at(clock))).toBe(inside);
  });

  it("holds nothing back while disabled, and lets mentions pass only when allowed", () => {
    expect(insideDndWindow({ dndEnabled: false }, at("23:00"))).toBe(false);
    const on: UserSettings = { dndEnabled: true, mentionsBypassDnd: false };
    expect(heldBackByDnd(on, at("23:00"), true)).toBe(true);
    expect(heldBackByDnd({ ...on, mentionsBypassDnd: true }, at("23:00"), true)).toBe(false);
    expect(heldBackByDnd({ ...on, mentionsBypassDnd: true }, at("23:00"), false)).toBe(true);
    expect(heldBackByDnd(null, at("23:00"), false)).toBe(false);
  });
});

describe("settings values", () => {
  it("sends only the changed keys in snake case", () => {
    expect(settingsPatchBody({ emailDigestInterval: 60 })).toEqual({ email_digest_interval: 60 });
    expect(settingsPatchBody({ mentionsBypassDnd: true, dndStart: "21:00" })).toEqual({
      mentions_bypass_dnd: true,
      dnd_start: "21:00",
    });
  });

  it("reads the desktop switch as on unless it is the text false, and survives storage failures", () => {
    const values = new Map<string, string>();
    const storage = {
      getItem: (key: string) => values.get(key) ?? null,
      setItem: (key: string, value: string) => void values.set(key, value),
    };
    expect(desktopNotificationsEnabled(storage)).toBe(true);
    setDesktopNotificationsEnabled(storage, false);
    expect(values.get(DESKTOP_NOTIFICATIONS_KEY)).toBe("false");
    expect(desktopNotificationsEnabled(storage)).toBe(false);
    setDesktopNotificationsEnabled(storage, true);
    expect(values.get(DESKTOP_NOTIFICATIONS_KEY)).toBe("true");
    const broken = {
      getItem: (): string | null => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
    };
    expect(desktopNotificationsEnabled(broken)).toBe(true);
    expect(() => setDesktopNotificationsEnabled(broken, false)).not.toThrow();
  });
});

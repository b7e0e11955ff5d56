import { describe, expect, it, vi } from "vitest";
import type { Channel, Message, UserSettings } from "../../api/types";
import { createChannelStore } from "../../state/channelStore";
import {
  createNotificationWatcher,
  MISSION_WAITING_TEXT,
  NOTIFICATIONS_ENABLED_KEY,
} from "./notificationWatcher";

const ME = "7a0f0f6e-5b4b-4d0e-9a43-1f1f1f1f1f1f";
const LEA = "1b2c3d4e-0000-4000-8000-000000000001";
const CH = "0b7e6a56-3f55-4c1e-9d1b-3e1f2a9c8d70";
const MUTED = "1c8f7b67-4066-4d2f-8e2c-4f203b0d9e81";
const MISSION = "2d9a8c78-5177-4e3a-9f3d-50314c1e0f92";

function mission(status: string): Channel {
  return {
    id: MISSION,
    name: "Audit SEO",
    channelType: "mission",
    metadata: { mission: { synapse_status: status } },
  } as unknown as Channel;
}

function setup({
  preload = true,
  permission = "default",
  granted = true as boolean | null,
  focused = false,
  pref = null as string | null,
  settings = null as UserSettings | null,
  clock = "12:00",
} = {}) {
  const channels = createChannelStore();
  if (preload)
    channels.getState().setChannels([
      { id: CH, name: "général", channelType: "public" } as Channel,
      {
        id: MUTED,
        name: "bruit",
        channelType: "public",
        notificationPreference: "muted",
      } as Channel,
    ]);
  const shown: Array<[string, string]> = [];
  const tags: Array<string | undefined> = [];
  let deliver: (m: unknown) => void = () => {};
  const watcher = createNotificationWatcher({
    subscribeMessages: (listener) => {
      deliver = listener;
      return () => {};
    },
    channels,
    currentUserId: ME,
    notifications: {
      permission,
      requestPermission: async () => "granted",
      show: (title, body, channelId) => {
        shown.push([title, body]);
        tags.push(channelId);
      },
    },
    settings: () => settings,
    now: () => new Date(`2026-03-10T${clock}:00`),
    queryPermission: async () => granted,
    hasFocus: () => focused,
    storage: { getItem: (k: string) => (k === NOTIFICATIONS_ENABLED_KEY ? pref : null) },
    log: () => {},
  });
  watcher.start();
  return { watcher, channels, shown, tags, deliver: (m: unknown) => deliver(m) };
}

const message = (content: string, extra: Partial<Message> = {}) => ({
  type: "new_message",
  message: { id: "m1", channelId: CH, senderId: LEA, senderName: "Léa Roy", content, ...extra },
});

describe("notification watcher", () => {
  it("shows other people's messages while unfocused, with mention titles and cleaned bodies", async () => {
    const { shown, deliver, watcher } = setup();
    await vi.waitFor(() => expect(watcher.permissionState()).toBe("granted"));
    deliver(message(`**Salut** @[Camille](${ME}) on se voit ?`));
    deliver(message("`**`"));
    expect(shown).toEqual([
      ["Léa Roy vous a mentionné", "Salut @Camille on se voit ?"],
      ["Léa Roy", "Nouveau message"],
    ]);
  });

  it.each([
    ["focused window", { focused: true }, message("hello")],
    ["own message", {}, message("hello", { senderId: ME })],
    ["system message", {}, message("hello", { messageType: "system" } as Partial<Message>)],
    ["muted channel", {}, message("hello", { channelId: MUTED })],
    ["preference off", { pref: "false" }, message("hello")],
    ["undecided permission", { granted: null }, message("hello")],
  ])("shows nothing for a %s", async (_name, options, event) => {
    const { shown, deliver, watcher } = setup(options);
    await vi.waitFor(() => expect(watcher.permissionState()).not.toBe("unknown"));
    deliver(event);
    expect(shown).toEqual([]);
  });

  it("notifies unread updates regardless of focus unless muted or own", async () => {
    const { shown, deliver, watcher } = setup({ focused: true });
    await vi.waitFor(() => expect(watcher.permissionState()).toBe("granted"));
    const update = (extra: object) => ({
      type: "unread_update",
      channelId: CH,
      notification: { senderId: LEA, senderName: "Léa", content: "Dispo ?" },
      ...extra,
    });
    deliver(update({}));
    deliver(update({ muted: true }));
    deliver(update({ notification: { senderId: ME, content: "x" } }));
    expect(shown).toEqual([["Léa", "Dispo ?"]]);
  });

  it("notifies a mission once when it starts waiting, never for one already waiting at load", async () => {
    const { shown, channels, watcher } = setup({ preload: false });
    await vi.waitFor(() => expect(watcher.permissionState()).toBe("granted"));
    const base = [{ id: CH, name: "général", channelType: "public" } as Channel];
    channels.getState().setChannels([...base, mission("needs_input")]);
    // The first load holds a mission that was already waiting: nothing to announce.
    expect(shown).toEqual([]);
    channels.getState().setChannels([...base, mission("running")]);
    channels.getState().setChannels([...base, mission("needs_input")]);
    channels.getState().setChannels([...base, { ...mission("needs_input"), name: "Audit SEO" }]);
    expect(shown).toEqual([["Mission Audit SEO", MISSION_WAITING_TEXT]]);
  });

  it("keeps the author's parentheses and names the channel a click opens", async () => {
    const { shown, tags, deliver, watcher } = setup();
    await vi.waitFor(() => expect(watcher.permissionState()).toBe("granted"));
    deliver(message("Réunion (urgent) [salle B]"));
    expect(shown).toEqual([["Léa Roy", "Réunion (urgent) [salle B]"]]);
    expect(tags).toEqual([CH]);
  });

  it("holds messages back inside the do-not-disturb window unless a mention may pass", async () => {
    const dnd: UserSettings = { dndEnabled: true, dndStart: "22:00", dndEnd: "08:00" };
    const mention = message(`@[Camille](${ME}) tu es là ?`);
    const cases: Array<[string, UserSettings, string, number]> = [
      ["inside the window", dnd, "23:00", 0],
      ["outside the window", dnd, "12:00", 2],
      ["inside, mentions bypass", { ...dnd, mentionsBypassDnd: true }, "23:00", 1],
      ["switched off", { ...dnd, dndEnabled: false }, "23:00", 2],
    ];
    for (const [name, settings, clock, expected] of cases) {
      const { shown, deliver, watcher } = setup({ settings, clock });
      await vi.waitFor(() => expect(watcher.permissionState()).toBe("granted"));
      deliver(message("hello"));
      deliver(mention);
      expect(shown.length, name).toBe(expected);
      if (expected === 1) expect(shown[0]![0]).toBe("Léa Roy vous a mentionné");
    }
  });

  it("shows no message text when previews are off", async () => {
    const { shown, deliver, watcher } = setup({ settings: { showMessagePreview: false } });
    await vi.waitFor(() => expect(watcher.permissionState()).toBe("granted"));
    deliver(message("Le code est 4321"));
    expect(shown).toEqual([["Léa Roy", "Nouveau message"]]);
  });

  it("takes the page interface's decided permission without asking the service", async () => {
    const { watcher } = setup({ permission: "denied", granted: true });
    await vi.waitFor(() => expect(watcher.permissionState()).toBe("denied"));
    expect(await watcher.requestPermission()).toBe("granted");
  });
});

// Raises desktop notifications for messages in other conversations, mentions, and missions that
// start waiting for the user's answer. Reads permission through the page's notification interface;
// do-not-disturb (inside its window) holds notifications back unless a mention may pass.
import type { Channel, Message, UserSettings } from "../../api/types";
import { missionStatusOf, missionInfoOf } from "../../api/records";
import type { ChannelStore, ChannelStoreState } from "../../state/channelStore";
import {
  DESKTOP_NOTIFICATIONS_KEY,
  desktopNotificationsEnabled,
  heldBackByDnd,
} from "../../settings/userSettings";
import { mentionsUser, notificationBodyText } from "./notificationText";

export const NOTIFICATIONS_ENABLED_KEY = DESKTOP_NOTIFICATIONS_KEY;
export const NEW_MESSAGE_TEXT = "Nouveau message";
export const MENTION_SUFFIX = " vous a mentionné";
export const MISSION_WAITING_TEXT = "L'agent attend votre réponse pour continuer";

export type PermissionState = "unknown" | "granted" | "denied";

/** The part of the page's notification interface the watcher uses. */
export interface NotificationApi {
  readonly permission: string;
  requestPermission(): Promise<string>;
  /** `channelId` names the conversation a click on the notification opens. */
  show(title: string, body: string, channelId?: string): void;
}

export interface NotificationWatcherOptions {
  subscribeMessages: (listener: (message: unknown) => void) => () => void;
  channels: ChannelStore;
  currentUserId: string;
  notifications: NotificationApi;
  /** The notification service's own answer: true, false, or null when undecided. */
  queryPermission: () => Promise<boolean | null>;
  hasFocus: () => boolean;
  storage: { getItem(key: string): string | null };
  /** The latest known per-user settings (do-not-disturb, message preview); null before they load. */
  settings?: () => UserSettings | null;
  now?: () => Date;
  log?: (text: string, ...details: unknown[]) => void;
  onPermissionChange?: (state: PermissionState) => void;
}

export function notificationsEnabled(storage: { getItem(key: string): string | null }): boolean {
  return desktopNotificationsEnabled(storage);
}

function isMuted(state: ChannelStoreState, channelId: string | undefined): boolean {
  if (!channelId) return false;
  return state.channels.find((c) => c.id === channelId)?.notificationPreference === "muted";
}

interface NotificationPayload {
  senderId?: string | null;
  senderName?: string | null;
  content?: string | null;
}

export function createNotificationWatcher(options: NotificationWatcherOptions) {
  const log = options.log ?? console.log;
  const settings = () => options.settings?.() ?? null;
  const now = () => options.now?.() ?? new Date();
  let state: PermissionState = "unknown";
  let granted = false;
  const known = new Map<string, string>();
  let initialised = false;

  const setGranted = (answer: boolean) => {
    granted = answer;
    state = answer ? "granted" : "denied";
    options.onPermissionChange?.(state);
  };

  const enabled = () => notificationsEnabled(options.storage);

  const showMessage = (
    senderName: string | null | undefined,
    content: string,
    channelId: string | undefined,
  ) => {
    const mentioned = mentionsUser(content, options.currentUserId);
    if (heldBackByDnd(settings(), now(), mentioned)) return;
    const name = senderName || NEW_MESSAGE_TEXT;
    const title = mentioned ? `${name}${MENTION_SUFFIX}` : name;
    // Without message previews the desktop never shows what was written.
    const preview = settings()?.showMessagePreview === false ? "" : notificationBodyText(content);
    options.notifications.show(title, preview || NEW_MESSAGE_TEXT, channelId);
  };

  const onMessage = (raw: unknown) => {
    if (!raw || typeof raw !== "object") return;
    const event = raw as { type?: string; message?: Message; channelId?: string; muted?: boolean };
    log("[notifications] event received:", event.type, "permission:", granted);
    if (!granted || !enabled()) return;
    const store = options.channels.getState();
    if (event.type === "new_message" && event.message) {
      const m = event.message;
      if (options.hasFocus()) return;
      if (m.senderId === options.currentUserId || m.messageType === "system") return;
      if (isMuted(store, m.channelId)) return;
      showMessage(m.senderName, m.content ?? "", m.channelId);
    } else if (event.type === "unread_update") {
      const n = (event as { notification?: unknown }).notification as
        NotificationPayload | undefined;
      if (!n || typeof n !== "object") return;
      if (n.senderId === options.currentUserId || event.muted === true) return;
      if (isMuted(store, event.channelId)) return;
      showMessage(n.senderName, n.content ?? "", event.channelId);
    }
  };

  // Every change of the store comes here (a live message makes several); only a new channel list
  // can change a mission's status.
  let seenChannels: readonly Channel[] | null = null;
  const onChannels = (s: ChannelStoreState) => {
    if (s.channels === seenChannels) return;
    seenChannels = s.channels;
    const current = new Map<string, { status: string; channel: Channel }>();
    for (const channel of s.channels) {
      if (channel.channelType !== "mission") continue;
      const status = missionStatusOf(missionInfoOf(channel));
      if (status) current.set(channel.id, { status, channel });
    }
    if (initialised) {
      for (const [id, { status, channel }] of current) {
        if (status !== "needs_input" || known.get(id) === "needs_input") continue;
        if (!granted || !enabled() || isMuted(s, id)) continue;
        if (heldBackByDnd(settings(), now(), false)) continue;
        options.notifications.show(`Mission ${channel.name}`, MISSION_WAITING_TEXT, id);
      }
    }
    known.clear();
    for (const [id, { status }] of current) known.set(id, status);
    if (s.channels.length > 0) initialised = true;
  };

  let stopMessages: (() => void) | null = null;
  let stopChannels: (() => void) | null = null;

  return {
    start() {
      stopMessages = options.subscribeMessages(onMessage);
      onChannels(options.channels.getState());
      stopChannels = options.channels.subscribe(onChannels);
      const current = options.notifications.permission;
      const ask =
        current !== "default"
          ? Promise.resolve(current === "granted")
          : options.queryPermission().then(
              (answer) => answer === true,
              () => false,
            );
      void ask.then((answer) => {
        log("[notifications] permission granted:", answer);
        setGranted(answer);
      });
    },
    stop() {
      stopMessages?.();
      stopChannels?.();
      stopMessages = stopChannels = null;
    },
    async requestPermission(): Promise<PermissionState> {
      const answer = await options.notifications.requestPermission().catch(() => "denied");
      log("[notifications] permission after request:", answer);
      setGranted(answer === "granted");
      return state;
    },
    permissionState: () => state,
  };
}

export type NotificationWatcher = ReturnType<typeof createNotificationWatcher>;

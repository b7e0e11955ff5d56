// Raises desktop notifications for messages in other conversations, mentions, and missions that
// start waiting for the user's answer. Reads permission through the page's notification interface.
import type { Channel, Message } from "../../api/types";
import { missionStatusOf, missionInfoOf } from "../../api/records";
import { mentionsUser, notificationBodyText } from "../../channel/markup/plainText";
import type { ChannelStore, ChannelStoreState } from "../../state/channelStore";
import type { KeyValueStorage } from "../../state/localStorage";

export const NOTIFICATIONS_ENABLED_KEY = "norvex_desktop_notifications_enabled";
export const NEW_MESSAGE_TEXT = "Nouveau message";
export const MENTION_SUFFIX = " vous a mentionné";
export const MISSION_WAITING_TEXT = "L'agent attend votre réponse pour continuer";

export type PermissionState = "unknown" | "granted" | "denied";

/** The part of the page's notification interface the watcher uses. */
export interface NotificationApi {
  readonly permission: string;
  requestPermission(): Promise<string>;
  show(title: string, body: string): void;
}

export interface NotificationWatcherOptions {
  subscribeMessages: (listener: (message: unknown) => void) => () => void;
  channels: ChannelStore;
  currentUserId: string;
  notifications: NotificationApi;
  /** The notification service's own answer: true, false, or null when undecided. */
  queryPermission: () => Promise<boolean | null>;
  hasFocus: () => boolean;
  storage: KeyValueStorage;
  log?: (text: string, ...details: unknown[]) => void;
  onPermissionChange?: (state: PermissionState) => void;
}

export function notificationsEnabled(storage: KeyValueStorage): boolean {
  try {
    return storage.getItem(NOTIFICATIONS_ENABLED_KEY) !== "false";
  } catch {
    return true;
  }
}

function isMuted(state: ChannelStoreState, channelId: string | undefined): boolean {
  if (!channelId) return false;
  return state.channels.find((c) => c.id === channelId)?.notificationPreference === "muted";
}

function titleFor(senderName: string | null | undefined, content: string, userId: string) {
  const name = senderName || NEW_MESSAGE_TEXT;
  return mentionsUser(content, userId) ? `${name}${MENTION_SUFFIX}` : name;
}

function bodyFor(content: string): string {
  return notificationBodyText(content) || NEW_MESSAGE_TEXT;
}

interface NotificationPayload {
  senderId?: string | null;
  senderName?: string | null;
  content?: string | null;
}

export function createNotificationWatcher(options: NotificationWatcherOptions) {
  const log = options.log ?? console.log;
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
      const content = m.content ?? "";
      options.notifications.show(
        titleFor(m.senderName, content, options.currentUserId),
        bodyFor(content),
      );
    } else if (event.type === "unread_update") {
      const n = (event as { notification?: unknown }).notification as
        NotificationPayload | undefined;
      if (!n || typeof n !== "object") return;
      if (n.senderId === options.currentUserId || event.muted === true) return;
      if (isMuted(store, event.channelId)) return;
      const content = n.content ?? "";
      options.notifications.show(
        titleFor(n.senderName, content, options.currentUserId),
        bodyFor(content),
      );
    }
  };

  const onChannels = (s: ChannelStoreState) => {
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
        options.notifications.show(`Mission ${channel.name}`, MISSION_WAITING_TEXT);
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

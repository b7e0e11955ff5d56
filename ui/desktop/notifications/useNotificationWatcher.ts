import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { useOptionalApi } from "../../api/context";
import type { CableConnection } from "../../realtime/CableConnection";
import { channelStore } from "../../state/channelStore";
import { knownSettings, rememberSettings, settingsApi } from "../../settings/userSettings";
import { onNotificationClick } from "../services";
import {
  createNotificationWatcher,
  type NotificationWatcher,
  type PermissionState,
} from "./notificationWatcher";
import { pageNotifications, queryPermission } from "./pageNotifications";

const CHANNEL_ID = /^[0-9a-f-]{1,64}$/;

/**
 * Runs the watcher for the frame's life; answers the permission state and the request action. A
 * click on a notification opens its conversation (the shell has already raised the window).
 */
export function useNotificationWatcher(cable: CableConnection, currentUserId: string) {
  const [permission, setPermission] = useState<PermissionState>("unknown");
  const [watcher, setWatcher] = useState<NotificationWatcher | null>(null);
  const api = useOptionalApi();
  const navigate = useNavigate();

  useEffect(() => {
    if (!currentUserId) return;
    const w = createNotificationWatcher({
      subscribeMessages: (listener) => {
        const onMessage = (message: unknown) => listener(message);
        cable.onMessage(onMessage);
        return () => cable.offMessage(onMessage);
      },
      channels: channelStore,
      currentUserId,
      notifications: pageNotifications,
      queryPermission,
      hasFocus: () => document.hasFocus(),
      storage: {
        getItem: (key) => globalThis.localStorage.getItem(key),
      },
      settings: () => knownSettings.getState().settings,
      onPermissionChange: setPermission,
    });
    w.start();
    setWatcher(w);
    return () => {
      w.stop();
      setWatcher(null);
    };
  }, [cable, currentUserId]);

  // Do-not-disturb and message previews are server settings: known from the frame's start.
  useEffect(() => {
    if (!api || !currentUserId) return;
    let live = true;
    settingsApi(api.client)
      .load()
      .then(
        (settings) => {
          if (live && knownSettings.getState().settings === null) rememberSettings(settings);
        },
        () => {},
      );
    return () => {
      live = false;
      rememberSettings(null);
    };
  }, [api, currentUserId]);

  useEffect(
    () =>
      onNotificationClick((tag) => {
        if (CHANNEL_ID.test(tag)) void navigate(`/channels/${tag}`);
      }),
    [navigate],
  );

  return { permission, requestPermission: () => void watcher?.requestPermission() };
}

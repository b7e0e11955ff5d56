import { useEffect, useState } from "react";
import type { CableConnection } from "../../realtime/CableConnection";
import { channelStore } from "../../state/channelStore";
import { browserStorage } from "../../state/localStorage";
import {
  createNotificationWatcher,
  type NotificationWatcher,
  type PermissionState,
} from "./notificationWatcher";
import { pageNotifications, queryPermission } from "./pageNotifications";

/** Runs the watcher for the frame's life; answers the permission state and the request action. */
export function useNotificationWatcher(cable: CableConnection, currentUserId: string) {
  const [permission, setPermission] = useState<PermissionState>("unknown");
  const [watcher, setWatcher] = useState<NotificationWatcher | null>(null);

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
      storage: browserStorage,
      onPermissionChange: setPermission,
    });
    w.start();
    setWatcher(w);
    return () => {
      w.stop();
      setWatcher(null);
    };
  }, [cable, currentUserId]);

  return { permission, requestPermission: () => void watcher?.requestPermission() };
}

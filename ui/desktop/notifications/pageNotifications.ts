// The page's own notification interface (replaced by the shell with desktop notifications). Inside
// the shell a notification goes straight to the notification service with the conversation as its
// tag, so a click on it can open that conversation; in a plain browser the standard interface shows it.
import { isDesktopShell } from "../bridge";
import { notificationService } from "../services";
import type { NotificationApi } from "./notificationWatcher";

export const pageNotifications: NotificationApi = {
  get permission() {
    return typeof Notification === "undefined" ? "denied" : Notification.permission;
  },
  requestPermission: () =>
    typeof Notification === "undefined"
      ? Promise.resolve("denied")
      : Notification.requestPermission(),
  show(title, body, channelId) {
    if (isDesktopShell()) {
      notificationService
        .show(title, channelId ? { body, tag: channelId } : { body })
        .catch((error: unknown) => console.warn("[notifications] not shown:", String(error)));
      return;
    }
    if (typeof Notification !== "undefined") new Notification(title, { body, tag: channelId });
  },
};

export const queryPermission = () => notificationService.isPermissionGranted();

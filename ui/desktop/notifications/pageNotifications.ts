// The page's own notification interface (replaced by the shell with desktop notifications).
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
  show(title, body) {
    if (typeof Notification !== "undefined") new Notification(title, { body });
  },
};

export const queryPermission = () => notificationService.isPermissionGranted();

// Typed access to the shell's services. Everything goes through `invoke`; in a plain browser the
// few services with a web equivalent fall back to it and the rest reject.
import { invoke, isDesktopShell, onNativeEvent } from "./bridge";

/** The vault pass phrase is a build setting (the same value the shell was built with). */
export const VAULT_PASSPHRASE: string = __NORVEX_VAULT_PASSPHRASE__;

export const appInfo = {
  version: () => invoke<string>("app.version"),
  name: () => invoke<string>("app.name"),
  identifier: () => invoke<string>("app.identifier"),
};

export const paths = {
  appDataDir: () => invoke<string>("path.appDataDir"),
};

export const vault = {
  initialize: (path: string, password: string) =>
    invoke<null>("vault.initialize", { path, password }, { timeoutMs: null }),
  loadClient: (path: string, client: string) => invoke<null>("vault.loadClient", { path, client }),
  createClient: (path: string, client: string) =>
    invoke<null>("vault.createClient", { path, client }),
  readRecord: (path: string, client: string, key: string) =>
    invoke<number[] | null>("vault.readRecord", { path, client, key }),
  writeRecord: (path: string, client: string, key: string, value: number[]) =>
    invoke<null>("vault.writeRecord", { path, client, key, value }),
  removeRecord: (path: string, client: string, key: string) =>
    invoke<null>("vault.removeRecord", { path, client, key }),
  save: (path: string) => invoke<null>("vault.save", { path }),
};

export const opener = {
  open(target: string): Promise<void> {
    if (!isDesktopShell()) {
      window.open(target, "_blank", "noopener,noreferrer");
      return Promise.resolve();
    }
    return invoke<null>("opener.open", { target }).then(() => undefined);
  },
};

export const windowService = {
  setBadgeCount: (count?: number) =>
    invoke<null>("window.setBadgeCount", count && count > 0 ? { count } : {}),
  startDragging: () => invoke<null>("window.startDragging"),
  toggleMaximize: () => invoke<null>("window.toggleMaximize"),
};

export const processService = {
  restart: () => invoke<null>("process.restart"),
  exit: (code = 0) => invoke<null>("process.exit", { code }),
};

export const deepLink = {
  getCurrent: () => invoke<string[] | null>("deepLink.getCurrent"),
};

export const notificationService = {
  isPermissionGranted: () => invoke<boolean | null>("notification.isPermissionGranted"),
  requestPermission: () => invoke<NotificationPermission>("notification.requestPermission"),
  /** `tag` comes back with a click on the notification (see onNotificationClick). */
  show: (title: string, options: { body?: string; tag?: string } = {}) =>
    invoke<number>("notification.show", { title, ...options }),
};

/** Calls back with the tag of every desktop notification the user clicks; returns the unsubscribe. */
export function onNotificationClick(listener: (tag: string) => void): () => void {
  return onNativeEvent((message) => {
    const click = (message as { notificationClick?: { tag?: unknown } }).notificationClick;
    if (click && typeof click.tag === "string") listener(click.tag);
  });
}

export type UpdateHandle = {
  version: string;
  currentVersion: string;
  date?: string | null;
  body?: string | null;
};

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data: Record<string, never> };

let nextChannel = 1;

export const updater = {
  check: () => invoke<UpdateHandle | null>("updater.check", {}, { timeoutMs: 120_000 }),
  downloadAndInstall(update: UpdateHandle, onEvent?: (event: DownloadEvent) => void) {
    const channel = nextChannel++;
    const stop = onNativeEvent((message) => {
      const m = message as { channel?: number; payload?: DownloadEvent };
      if (m.channel === channel && m.payload) onEvent?.(m.payload);
    });
    return invoke<null>(
      "updater.downloadAndInstall",
      { version: update.version, channel },
      { timeoutMs: null },
    ).finally(stop);
  },
};

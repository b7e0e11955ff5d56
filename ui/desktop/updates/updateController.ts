// Checks the signed update feed while the user is signed in, offers newer versions, downloads and
// installs them through the shell's updater and restarts.
import { createStore, type StoreApi } from "zustand/vanilla";
import type { DownloadEvent, UpdateHandle } from "../services";

export const CHECK_INTERVAL_MS = 1_800_000;
/** Where disk-image installs download from (only used on macOS). */
export const DMG_DOWNLOAD_URL = "https://releases.fernwick.net/norvex/norvex.dmg";

export type UpdateStatus = "idle" | "available" | "downloading" | "error" | "package-managed";

/** How the shell's updater begins its refusal to replace a program the package manager owns. */
export const PACKAGE_MANAGED_PREFIX = "Mises à jour gérées par le gestionnaire de paquets";
export type InstallMode = "automatic" | "dmg-download";

export interface UpdateState {
  version: string | null;
  status: UpdateStatus;
  progress: number;
  installMode: InstallMode;
  /** The shell's own explanation, shown when retrying could never succeed. */
  detail: string | null;
}

export interface UpdateDependencies {
  check: () => Promise<UpdateHandle | null>;
  downloadAndInstall: (
    update: UpdateHandle,
    onEvent: (event: DownloadEvent) => void,
  ) => Promise<unknown>;
  restart: () => Promise<unknown>;
  openExternal: (url: string) => Promise<unknown>;
  userAgent?: string;
  log?: Pick<Console, "log" | "error">;
  setInterval?: (fn: () => void, ms: number) => unknown;
  clearInterval?: (handle: unknown) => void;
}

export function installModeFor(userAgent: string): InstallMode {
  return /Macintosh|Mac OS X/.test(userAgent) ? "dmg-download" : "automatic";
}

export function createUpdateController(deps: UpdateDependencies) {
  const log = deps.log ?? console;
  const store: StoreApi<UpdateState> = createStore<UpdateState>()(() => ({
    version: null,
    status: "idle",
    progress: 0,
    installMode: installModeFor(deps.userAgent ?? ""),
    detail: null,
  }));
  let pending: UpdateHandle | null = null;
  let checking = false;
  let installing = false;
  let postponed: string | null = null;
  let timer: unknown = null;

  async function check(): Promise<void> {
    if (checking || installing) return;
    checking = true;
    try {
      const update = await deps.check();
      if (update && update.version !== postponed) {
        pending = update;
        store.setState({ version: update.version, status: "available" });
        log.log(`[AutoUpdate] Update available: ${update.version}`);
      }
    } catch (error) {
      log.error("[AutoUpdate] Check failed:", error);
    } finally {
      checking = false;
    }
  }

  async function install(): Promise<void> {
    if (!pending || installing) return;
    installing = true;
    store.setState({ status: "downloading", progress: 0 });
    try {
      if (store.getState().installMode === "dmg-download") {
        await deps.openExternal(DMG_DOWNLOAD_URL);
        postponed = pending.version;
        pending = null;
        store.setState({ version: null, status: "idle" });
        installing = false;
        return;
      }
      let total = 0;
      let received = 0;
      await deps.downloadAndInstall(pending, (event) => {
        if (event.event === "Started") {
          total = event.data.contentLength ?? 0;
          log.log(`[AutoUpdate] Downloading ${total} bytes`);
        } else if (event.event === "Progress") {
          received += event.data.chunkLength;
          if (total > 0)
            store.setState({ progress: Math.min(100, Math.round((received / total) * 100)) });
        } else if (event.event === "Finished") {
          store.setState({ progress: 100 });
          log.log("[AutoUpdate] Download complete, relaunching");
        }
      });
      await deps.restart();
    } catch (error) {
      log.error("[AutoUpdate] Install failed:", error);
      installing = false;
      const text = error instanceof Error ? error.message : String(error);
      // A packaged install is updated by the package manager: "Réessayer" could never succeed.
      if (text.startsWith(PACKAGE_MANAGED_PREFIX)) {
        store.setState({ status: "package-managed", detail: text });
      } else {
        store.setState({ status: "error" });
      }
    }
  }

  function dismiss(): void {
    postponed = store.getState().version;
    store.setState({ status: "idle", version: null });
  }

  return {
    store,
    check,
    install,
    dismiss,
    start() {
      void check();
      const every = deps.setInterval ?? ((fn, ms) => setInterval(fn, ms));
      timer = every(() => void check(), CHECK_INTERVAL_MS);
    },
    stop() {
      const clear =
        deps.clearInterval ?? ((handle) => clearInterval(handle as ReturnType<typeof setInterval>));
      if (timer !== null) clear(timer);
      timer = null;
    },
  };
}

export type UpdateController = ReturnType<typeof createUpdateController>;

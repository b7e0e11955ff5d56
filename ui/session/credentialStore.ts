// Values that survive a restart: kept in the shell's encrypted vault, with a mirror of the
// non-secret ones in local storage. The vault is opened on first use; if it cannot be opened in
// time the store carries on with the mirror alone for the rest of the run.

import { errorText } from "./errorText";

export const TOKENS_KEY = "norvex_tokens";
export const INSTANCE_URL_KEY = "norvex_instance_url";
export const CLIENT_ID_KEY = "norvex_client_id";
export const SERVER_HISTORY_KEY = "norvex_server_history";

export const MIRROR_PREFIX = "norvex:";
export const VAULT_FILE = "vault.hold";
export const VAULT_CLIENT = "norvex";
export const VAULT_OPEN_TIMEOUT_MS = 2000;

/** The shell's vault service and data directory, as the store uses them. */
export interface VaultService {
  appDataDir(): Promise<string>;
  /** May answer `{ setAside: [names] }` when damaged files were moved aside for a fresh vault. */
  initialize(path: string, passphrase: string): Promise<unknown>;
  loadClient(path: string, client: string): Promise<unknown>;
  createClient(path: string, client: string): Promise<unknown>;
  readRecord(path: string, client: string, key: string): Promise<number[] | null>;
  writeRecord(path: string, client: string, key: string, value: number[]): Promise<unknown>;
  removeRecord(path: string, client: string, key: string): Promise<unknown>;
  save(path: string): Promise<unknown>;
}

export type MirrorStorage = Pick<Storage, "getItem" | "setItem" | "removeItem">;

/** What the user must hear about: their stored sign-in was lost, or cannot be kept. */
export type StorageProblem =
  { kind: "set-aside"; names: string[] } | { kind: "save-failed"; key: string; message: string };

export interface CredentialStoreOptions {
  vault: VaultService;
  passphrase: string;
  /** Asked at each use; a throw counts like any other storage error. */
  storage: () => MirrorStorage;
  openTimeoutMs?: number;
  /** Told of every problem the user must hear about; the operations themselves still complete. */
  onProblem?: (problem: StorageProblem) => void;
}

export interface CredentialStore {
  read(key: string): Promise<string | null>;
  /** Completes when the vault has stored the value or failed to. */
  write(key: string, text: string): Promise<void>;
  remove(key: string): Promise<void>;
}

function setAsideNames(report: unknown): string[] {
  const names = (report as { setAside?: unknown } | null)?.setAside;
  return Array.isArray(names) ? names.filter((n): n is string => typeof n === "string") : [];
}

/** Secrets never go to local storage. */
function isMirrored(key: string): boolean {
  return key !== TOKENS_KEY;
}

export function createCredentialStore({
  vault,
  passphrase,
  storage,
  openTimeoutMs = VAULT_OPEN_TIMEOUT_MS,
  onProblem,
}: CredentialStoreOptions): CredentialStore {
  let openPath: string | null = null;
  let pending: Promise<string | null> | null = null;
  // Final for this document: a restart of the client tries the vault again.
  let disabled = false;

  async function unlock(): Promise<string | null> {
    try {
      const path = `${await vault.appDataDir()}/${VAULT_FILE}`;
      const report = await vault.initialize(path, passphrase);
      const setAside = setAsideNames(report);
      if (setAside.length > 0) {
        console.warn("[storage] damaged vault files set aside:", setAside.join(", "));
        onProblem?.({ kind: "set-aside", names: setAside });
      }
      try {
        await vault.loadClient(path, VAULT_CLIENT);
      } catch {
        await vault.createClient(path, VAULT_CLIENT);
      }
      openPath = path;
      return path;
    } catch (error) {
      console.warn("[storage] vault unavailable:", errorText(error));
      disabled = true;
      return null;
    }
  }

  /** The open vault's file path, or null when the store runs on the mirror alone. */
  function open(): Promise<string | null> {
    if (disabled) return Promise.resolve(null);
    if (openPath) return Promise.resolve(openPath);
    if (pending) return pending;

    let timer: ReturnType<typeof setTimeout> | undefined;
    const timeout = new Promise<null>((resolve) => {
      timer = setTimeout(() => resolve(null), openTimeoutMs);
    });
    const attempt = unlock();
    pending = Promise.race([attempt, timeout]).then((path) => {
      clearTimeout(timer);
      pending = null;
      if (path) return path;
      console.warn("[storage] vault timed out or failed; using local storage only");
      // A late unlock still records its path, but this flag keeps it out of use.
      disabled = true;
      return null;
    });
    return pending;
  }

  async function vaultRead(key: string): Promise<string | null> {
    const path = await open();
    if (!path) return null;
    try {
      const bytes = await vault.readRecord(path, VAULT_CLIENT, key);
      if (!bytes || bytes.length === 0) return null;
      return new TextDecoder().decode(new Uint8Array(bytes));
    } catch (error) {
      console.warn(`[storage] vault read of ${key} failed:`, errorText(error));
      return null;
    }
  }

  async function vaultChange(key: string, change: (path: string) => Promise<unknown>) {
    const path = await open();
    if (!path) return;
    try {
      await change(path);
      await vault.save(path);
    } catch (error) {
      const message = errorText(error);
      console.warn(`[storage] vault update of ${key} failed:`, message);
      onProblem?.({ kind: "save-failed", key, message });
    }
  }

  /** Runs one local-storage step; any storage error counts as absent or not done. */
  function mirror<T>(step: (storage: MirrorStorage) => T, otherwise: T): T {
    try {
      return step(storage());
    } catch {
      return otherwise;
    }
  }

  return {
    async read(key) {
      const mirrored = mirror((s) => s.getItem(MIRROR_PREFIX + key), null);
      if (mirrored !== null) return mirrored;
      const value = await vaultRead(key);
      if (value !== null && isMirrored(key)) {
        mirror((s) => s.setItem(MIRROR_PREFIX + key, value), undefined);
      }
      return value;
    },

    async write(key, text) {
      if (isMirrored(key)) mirror((s) => s.setItem(MIRROR_PREFIX + key, text), undefined);
      const bytes = Array.from(new TextEncoder().encode(text));
      await vaultChange(key, (path) => vault.writeRecord(path, VAULT_CLIENT, key, bytes));
    },

    async remove(key) {
      mirror((s) => s.removeItem(MIRROR_PREFIX + key), undefined);
      await vaultChange(key, (path) => vault.removeRecord(path, VAULT_CLIENT, key));
    },
  };
}

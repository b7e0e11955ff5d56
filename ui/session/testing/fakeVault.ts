// An in-memory stand-in for the shell's vault service. The real vault lives in the native shell
// and cannot run under the unit-test runner; the end-to-end tests use the real one.

import type { MirrorStorage, VaultService } from "../credentialStore";

export const DATA_DIR = "/home/u/.local/share/net.fernwick.norvex";

export class FakeVault implements VaultService {
  /** What the vault file would hold after the last save: path → client → key → bytes. */
  readonly disk = new Map<string, Map<string, Map<string, number[]>>>();
  private memory = new Map<string, Map<string, Map<string, number[]>>>();
  readonly calls: string[] = [];
  /** Replace to delay or fail the unlock. */
  initializeWith: (path: string, passphrase: string) => Promise<unknown> = async () => null;
  failRecordOperations = false;
  /** When set, saves fail with this text (a read-only directory, a full disk). */
  failSave: string | null = null;

  async appDataDir() {
    return DATA_DIR;
  }

  async initialize(path: string, passphrase: string) {
    this.calls.push(`initialize ${path} ${passphrase}`);
    const report = await this.initializeWith(path, passphrase);
    this.memory.set(path, clone(this.disk.get(path) ?? new Map()));
    return report;
  }

  async loadClient(path: string, client: string) {
    this.calls.push(`loadClient ${client}`);
    if (!this.clients(path).has(client)) throw new Error(`client ${client} not found`);
  }

  async createClient(path: string, client: string) {
    this.calls.push(`createClient ${client}`);
    this.clients(path).set(client, new Map());
  }

  async readRecord(path: string, client: string, key: string) {
    this.check();
    return this.records(path, client).get(key) ?? null;
  }

  async writeRecord(path: string, client: string, key: string, value: number[]) {
    this.check();
    this.records(path, client).set(key, value);
  }

  async removeRecord(path: string, client: string, key: string) {
    this.check();
    this.records(path, client).delete(key);
  }

  async save(path: string) {
    this.calls.push("save");
    if (this.failSave) throw new Error(this.failSave);
    this.disk.set(path, clone(this.clients(path)));
  }

  /** The text on disk under the key, as a restarted client would find it. */
  stored(key: string): string | null {
    const bytes = this.disk.get(`${DATA_DIR}/vault.hold`)?.get("norvex")?.get(key);
    return bytes ? new TextDecoder().decode(new Uint8Array(bytes)) : null;
  }

  private check() {
    if (this.failRecordOperations) throw new Error("record operation failed");
  }

  private clients(path: string) {
    const clients = this.memory.get(path);
    if (!clients) throw new Error("vault not unlocked");
    return clients;
  }

  private records(path: string, client: string) {
    const records = this.clients(path).get(client);
    if (!records) throw new Error("client not loaded");
    return records;
  }
}

function clone(clients: Map<string, Map<string, number[]>>) {
  return new Map([...clients].map(([name, records]) => [name, new Map(records)]));
}

/** Local storage in memory; `broken` makes every call throw, as a disabled storage does. */
export class MemoryStorage implements MirrorStorage {
  readonly items = new Map<string, string>();
  broken = false;

  getItem(key: string) {
    this.guard();
    return this.items.get(key) ?? null;
  }

  setItem(key: string, value: string) {
    this.guard();
    this.items.set(key, value);
  }

  removeItem(key: string) {
    this.guard();
    this.items.delete(key);
  }

  private guard() {
    if (this.broken) throw new Error("storage unavailable");
  }
}

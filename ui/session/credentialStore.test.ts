import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  CLIENT_ID_KEY,
  INSTANCE_URL_KEY,
  SERVER_HISTORY_KEY,
  TOKENS_KEY,
  createCredentialStore,
  type CredentialStore,
  type StorageProblem,
} from "./credentialStore";
import { credentialsOn } from "./credentials";
import { DATA_DIR, FakeVault, MemoryStorage } from "./testing/fakeVault";

const PASSPHRASE = "twenty-char-phrase!!";
const TOKENS = {
  access_token: "acc-1",
  refresh_token: "ref-1",
  created_at: 1_700_000_000,
  expires_in: 7200,
};

let vault: FakeVault;
let storage: MemoryStorage;
let warnings: string[];

function start() {
  const store = createCredentialStore({ vault, passphrase: PASSPHRASE, storage: () => storage });
  return credentialsOn(store);
}

beforeEach(() => {
  vault = new FakeVault();
  storage = new MemoryStorage();
  warnings = [];
  vi.spyOn(console, "warn").mockImplementation((...args: unknown[]) => {
    warnings.push(args.map(String).join(" "));
  });
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("with the vault available", () => {
  it("creates the vault and its client on the first write, with the pass phrase, and saves it", async () => {
    await start().store.write(INSTANCE_URL_KEY, "https://équipe.example.com");
    expect(vault.calls).toEqual([
      `initialize ${DATA_DIR}/vault.hold ${PASSPHRASE}`,
      "loadClient norvex",
      "createClient norvex",
      "save",
    ]);
    expect(vault.stored(INSTANCE_URL_KEY)).toBe("https://équipe.example.com");
    expect(storage.items.get("norvex:norvex_instance_url")).toBe("https://équipe.example.com");
  });

  it("loads the existing client on later runs", async () => {
    await start().store.write(CLIENT_ID_KEY, "client-42");
    vault.calls.length = 0;
    expect(await start().loadClientId()).toBe("client-42");
    expect(vault.calls).not.toContain("createClient norvex");
  });

  it("keeps the tokens in the vault only, with expiresAt from the server's creation time", async () => {
    const credentials = start();
    await credentials.saveTokens(TOKENS);
    expect([...storage.items.keys()]).toEqual([]);
    expect(JSON.parse(vault.stored(TOKENS_KEY) ?? "null")).toEqual({
      accessToken: "acc-1",
      refreshToken: "ref-1",
      expiresAt: 1_700_007_200,
    });
    expect(await credentials.loadTokens()).toEqual({
      accessToken: "acc-1",
      refreshToken: "ref-1",
      expiresAt: 1_700_007_200,
    });
    // Reading them back does not copy them into the mirror either.
    expect([...storage.items.keys()]).toEqual([]);
  });

  it("finds a value present only in the vault and copies it back into the mirror", async () => {
    await start().store.write(INSTANCE_URL_KEY, "team.example.com");
    storage.items.clear();
    expect(await start().loadInstanceUrl()).toBe("team.example.com");
    expect(storage.items.get("norvex:norvex_instance_url")).toBe("team.example.com");
  });

  it("answers the mirror first, even an empty text", async () => {
    await start().store.write(INSTANCE_URL_KEY, "team.example.com");
    storage.items.set("norvex:norvex_instance_url", "");
    expect(await start().store.read(INSTANCE_URL_KEY)).toBe("");
  });

  it("removes the tokens from the vault on sign-out, so the next start finds none", async () => {
    const credentials = start();
    await credentials.saveTokens(TOKENS);
    await credentials.clearTokens();
    expect(vault.stored(TOKENS_KEY)).toBeNull();
    expect(await start().loadTokens()).toBeNull();
  });

  it("shares one unlock between the callers of the first open", async () => {
    const credentials = start();
    await Promise.all([
      credentials.loadInstanceUrl(),
      credentials.loadClientId(),
      credentials.loadServerHistory(),
    ]);
    expect(vault.calls.filter((c) => c.startsWith("initialize"))).toHaveLength(1);
  });

  it("swallows failed record operations: reads answer null, writes keep the previous value", async () => {
    const credentials = start();
    await credentials.store.write(CLIENT_ID_KEY, "before");
    storage.items.clear();
    vault.failRecordOperations = true;
    await expect(credentials.store.write(CLIENT_ID_KEY, "after")).resolves.toBeUndefined();
    storage.items.clear();
    expect(await credentials.store.read(CLIENT_ID_KEY)).toBeNull();
    expect(vault.stored(CLIENT_ID_KEY)).toBe("before");
  });

  it("carries on with the vault when local storage is unusable", async () => {
    storage.broken = true;
    const credentials = start();
    await credentials.store.write(INSTANCE_URL_KEY, "team.example.com");
    expect(await credentials.loadInstanceUrl()).toBe("team.example.com");
  });
});

describe("with the vault unavailable", () => {
  it("logs both warnings and runs on the mirror when the unlock fails; the tokens stay nowhere", async () => {
    vault.initializeWith = async () => {
      throw new Error("wrong pass phrase");
    };
    const credentials = start();
    await credentials.saveTokens(TOKENS);
    await credentials.store.write(INSTANCE_URL_KEY, "team.example.com");

    expect(warnings).toHaveLength(2);
    expect(warnings.every((w) => w.startsWith("[storage]"))).toBe(true);
    expect(warnings[0]).toContain("wrong pass phrase");
    expect(await credentials.loadTokens()).toBeNull();
    expect(await credentials.loadInstanceUrl()).toBe("team.example.com");
    expect([...storage.items.keys()]).toEqual(["norvex:norvex_instance_url"]);
    // The next start tries the vault again.
    vault.initializeWith = async () => null;
    await start().loadTokens();
    expect(vault.calls.filter((c) => c.startsWith("initialize"))).toHaveLength(2);
  });

  it("gives up on a vault slower than 2000 ms for the rest of the run, even once it opens", async () => {
    vi.useFakeTimers();
    let finishUnlock = () => {};
    vault.initializeWith = () => new Promise((resolve) => (finishUnlock = () => resolve(null)));
    const credentials = start();
    const first = credentials.loadInstanceUrl();
    const second = credentials.loadClientId();
    await vi.advanceTimersByTimeAsync(2000);
    expect(await first).toBe("");
    expect(await second).toBe("");
    expect(warnings).toEqual([expect.stringMatching(/^\[storage\] vault timed out/)]);

    finishUnlock();
    await vi.advanceTimersByTimeAsync(0);
    await credentials.saveTokens(TOKENS);
    expect(vault.stored(TOKENS_KEY)).toBeNull();
    expect(vault.calls.filter((c) => c.startsWith("initialize"))).toHaveLength(1);
  });
});

describe("stored values", () => {
  it.each([
    [TOKENS_KEY, "{not json", "loadTokens", null],
    [TOKENS_KEY, '"just text"', "loadTokens", null],
    [SERVER_HISTORY_KEY, "{not json", "loadServerHistory", []],
    [SERVER_HISTORY_KEY, '{"a":1}', "loadServerHistory", []],
  ] as const)("reads %s holding %j as nothing", async (key, text, operation, expected) => {
    const credentials = start();
    await credentials.store.write(key, text);
    expect(await credentials[operation]()).toEqual(expected);
  });

  it("answers empty texts for an absent instance URL and client id", async () => {
    const credentials = start();
    expect(await credentials.loadInstanceUrl()).toBe("");
    expect(await credentials.loadClientId()).toBe("");
  });

  it.each([
    ["adds a first server", [], "a", ["a"]],
    ["moves a server already third to the front", ["a", "b", "c", "d"], "c", ["c", "a", "b", "d"]],
    ["keeps a server already first in place", ["a", "b"], "a", ["a", "b"]],
    [
      "pushes out the oldest when a sixth arrives",
      ["e", "d", "c", "b", "a"],
      "f",
      ["f", "e", "d", "c", "b"],
    ],
    ["removes every duplicate of the URL", ["a", "b", "a"], "a", ["a", "b"]],
  ])("rememberServer %s", async (_case, before, url, after) => {
    const credentials = start();
    await credentials.store.write(SERVER_HISTORY_KEY, JSON.stringify(before));
    await credentials.rememberServer(url);
    expect(await credentials.loadServerHistory()).toEqual(after);
    expect(JSON.parse(vault.stored(SERVER_HISTORY_KEY) ?? "null")).toEqual(after);
  });
});

describe("problems the user must hear about", () => {
  it("reports the damaged files the vault set aside, once", async () => {
    const vault = new FakeVault();
    vault.initializeWith = async () => ({ setAside: ["vault.hold.damaged-20261215-201500"] });
    const problems: StorageProblem[] = [];
    const store = createCredentialStore({
      vault,
      passphrase: "p",
      storage: () => new MemoryStorage(),
      onProblem: (p) => problems.push(p),
    });
    await store.write("norvex_instance_url", "https://a.example");
    await store.read("norvex_client_id");
    expect(problems).toEqual([
      { kind: "set-aside", names: ["vault.hold.damaged-20261215-201500"] },
    ]);
  });

  // Regression: a sign-out that could not be saved came back at the next start without a word.
  it.each([
    ["a write", (s: CredentialStore) => s.write("norvex_tokens", "{}")],
    ["a removal", (s: CredentialStore) => s.remove("norvex_tokens")],
  ])("reports %s that could not be saved", async (_case, change) => {
    const vault = new FakeVault();
    vault.failSave = "Read-only file system";
    const problems: StorageProblem[] = [];
    const store = createCredentialStore({
      vault,
      passphrase: "p",
      storage: () => new MemoryStorage(),
      onProblem: (p) => problems.push(p),
    });
    await change(store);
    expect(problems).toEqual([
      { kind: "save-failed", key: "norvex_tokens", message: "Read-only file system" },
    ]);
  });
});

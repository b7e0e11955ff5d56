import { describe, expect, it, vi } from "vitest";
import type { DownloadEvent, UpdateHandle } from "../services";
import {
  createUpdateController,
  installModeFor,
  type UpdateDependencies,
} from "./updateController";

const offer = (version: string): UpdateHandle => ({ version, currentVersion: "0.6.23" });

function setup(overrides: Partial<UpdateDependencies> = {}) {
  const offers: Array<UpdateHandle | null> = [];
  const log = { log: vi.fn(), error: vi.fn() };
  const deps: UpdateDependencies = {
    check: async () => offers.shift() ?? null,
    downloadAndInstall: async () => undefined,
    restart: vi.fn(async () => undefined),
    openExternal: vi.fn(async () => undefined),
    userAgent: "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15",
    log,
    ...overrides,
  };
  const controller = createUpdateController(deps);
  return { controller, offers, log, deps, state: () => controller.store.getState() };
}

describe("update controller", () => {
  it("offers nothing and logs nothing when the feed has no update", async () => {
    const { controller, log, state } = setup();
    await controller.check();
    expect(state()).toMatchObject({ status: "idle", version: null });
    expect(log.log).not.toHaveBeenCalled();
    expect(log.error).not.toHaveBeenCalled();
  });

  it("does not offer a postponed version again but offers a newer one", async () => {
    const { controller, offers, state } = setup();
    offers.push(offer("0.7.0"));
    await controller.check();
    expect(state()).toMatchObject({ status: "available", version: "0.7.0" });
    controller.dismiss();
    offers.push(offer("0.7.0"));
    await controller.check();
    expect(state()).toMatchObject({ status: "idle", version: null });
    offers.push(offer("0.7.1"));
    await controller.check();
    expect(state()).toMatchObject({ status: "available", version: "0.7.1" });
  });

  it("tracks download progress, stays at 0 % without a length, and restarts after installing", async () => {
    const seen: number[] = [];
    let emit!: (e: DownloadEvent) => void;
    let finish!: () => void;
    const { controller, offers, state, deps } = setup({
      downloadAndInstall: (_u, onEvent) => {
        emit = onEvent;
        return new Promise<void>((resolve) => (finish = resolve));
      },
    });
    controller.store.subscribe((s) => seen.push(s.progress));
    offers.push(offer("0.7.0"));
    await controller.check();
    const done = controller.install();
    expect(state().status).toBe("downloading");
    emit({ event: "Started", data: {} });
    emit({ event: "Progress", data: { chunkLength: 500 } });
    expect(state().progress).toBe(0);
    emit({ event: "Finished", data: {} });
    expect(state().progress).toBe(100);
    finish();
    await done;
    expect(deps.restart).toHaveBeenCalledTimes(1);
    expect(seen).not.toContain(NaN);
  });

  it("computes percentages from the announced length", async () => {
    let emit!: (e: DownloadEvent) => void;
    const { controller, offers, state } = setup({
      downloadAndInstall: (_u, onEvent) => {
        emit = onEvent;
        return new Promise<void>(() => {});
      },
    });
    offers.push(offer("0.7.0"));
    await controller.check();
    void controller.install();
    emit({ event: "Started", data: { contentLength: 1000 } });
    emit({ event: "Progress", data: { chunkLength: 333 } });
    expect(state().progress).toBe(33);
    emit({ event: "Progress", data: { chunkLength: 2000 } });
    expect(state().progress).toBe(100);
  });

  it("keeps a failed install on offer; the next check brings back the install button", async () => {
    const { controller, offers, state, log } = setup({
      downloadAndInstall: async () => {
        throw new Error("signature mismatch");
      },
    });
    offers.push(offer("0.7.0"));
    await controller.check();
    await controller.install();
    expect(state()).toMatchObject({ status: "error", version: "0.7.0" });
    expect(log.error).toHaveBeenCalledWith("[AutoUpdate] Install failed:", expect.any(Error));
    offers.push(offer("0.7.0"));
    await controller.check();
    expect(state()).toMatchObject({ status: "available", version: "0.7.0" });
  });

  it("leaves a packaged install to the package manager: its explanation, and no retry", async () => {
    const refusal =
      "Mises à jour gérées par le gestionnaire de paquets : installez la nouvelle version avec celui-ci (paquet norvex).";
    const { controller, offers, state } = setup({
      downloadAndInstall: async () => {
        throw new Error(refusal);
      },
    });
    offers.push(offer("0.7.0"));
    await controller.check();
    await controller.install();
    expect(state()).toMatchObject({ status: "package-managed", version: "0.7.0", detail: refusal });
  });

  it("never overlaps checks, and opens the disk image instead of installing on macOS", async () => {
    let release!: (u: UpdateHandle | null) => void;
    const check = vi.fn(() => new Promise<UpdateHandle | null>((r) => (release = r)));
    const { controller, state, deps } = setup({
      check,
      userAgent: "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)",
    });
    const first = controller.check();
    await controller.check();
    expect(check).toHaveBeenCalledTimes(1);
    release(offer("0.7.0"));
    await first;
    expect(state().installMode).toBe("dmg-download");
    await controller.install();
    expect(deps.openExternal).toHaveBeenCalledTimes(1);
    expect(state()).toMatchObject({ status: "idle", version: null });
    expect(installModeFor("X11; Linux")).toBe("automatic");
  });
});

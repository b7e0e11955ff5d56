import { afterEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createUpdateController } from "./updateController";
import { UpdateDialog } from "./UpdateDialog";

afterEach(cleanup);

function controllerWith(
  userAgent = "X11; Linux",
  downloadAndInstall: () => Promise<unknown> = () => new Promise(() => {}),
) {
  return createUpdateController({
    check: async () => ({ version: "0.7.0", currentVersion: "0.6.23" }),
    downloadAndInstall,
    restart: async () => undefined,
    openExternal: async () => undefined,
    userAgent,
    log: { log: () => {}, error: () => {} },
  });
}

describe("update dialog", () => {
  it("is hidden until a version is offered, then offers to install or postpone", async () => {
    const controller = controllerWith();
    render(<UpdateDialog controller={controller} />);
    expect(screen.queryByTestId("update-dialog")).toBeNull();
    await act(() => controller.check());
    expect(screen.getByText("La version 0.7.0 d'Norvex est prête à être installée.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Installer et redémarrer" }));
    expect(screen.getByText("Téléchargement de la version 0.7.0 en cours…")).toBeTruthy();
    expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("0");
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("postpones with « Plus tard » and words the disk-image mode", async () => {
    const controller = controllerWith("Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)");
    render(<UpdateDialog controller={controller} />);
    await act(() => controller.check());
    expect(screen.getByRole("button", { name: "Télécharger le DMG" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Plus tard" }));
    expect(screen.queryByTestId("update-dialog")).toBeNull();
  });

  it("shows the package manager's explanation with only « Plus tard » for a packaged install", async () => {
    const refusal =
      "Mises à jour gérées par le gestionnaire de paquets : installez la nouvelle version avec celui-ci (paquet norvex).";
    const controller = controllerWith("X11; Linux", async () => {
      throw new Error(refusal);
    });
    render(<UpdateDialog controller={controller} />);
    await act(() => controller.check());
    await act(() => controller.install());
    expect(screen.getByText(refusal)).toBeTruthy();
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(["Plus tard"]);
  });

  it("offers « Réessayer » after any other failure", async () => {
    const controller = controllerWith("X11; Linux", async () => {
      throw new Error("signature mismatch");
    });
    render(<UpdateDialog controller={controller} />);
    await act(() => controller.check());
    await act(() => controller.install());
    expect(screen.getByRole("button", { name: "Réessayer" })).toBeTruthy();
  });
});

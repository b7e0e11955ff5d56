import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { ApiContext, type ApiContextValue } from "../api/context";
import type { Profile, UserSettings } from "../api/types";
import { SettingsDialog } from "./SettingsDialog";
import { DESKTOP_NOTIFICATIONS_KEY } from "./userSettings";

const USER: Profile = {
  id: "7a0f0f6e-5b4b-4d0e-9a43-1f1f1f1f1f1f",
  displayName: "Camille Roy",
  email: "camille@example.com",
  firstName: "Camille",
  lastName: null,
  avatarUrl: null,
};

// The API client is replaced by a recording stand-in here; the real server is exercised end to end.
function fakeApi(settings: UserSettings, { failPatch = false, failUpload = false } = {}) {
  const patches: unknown[] = [];
  const uploads: File[] = [];
  const api = {
    baseUrl: "",
    client: {
      get: vi.fn(async () => settings),
      patch: vi.fn(async (_path: string, body: unknown) => {
        patches.push(body);
        if (failPatch) throw new Error("500");
        return settings;
      }),
    },
    me: {
      uploadAvatar: vi.fn(async (file: File) => {
        uploads.push(file);
        if (failUpload) throw new Error("413");
        return { ...USER, avatarUrl: `/avatars/${uploads.length}.png` };
      }),
    },
  } as unknown as ApiContextValue;
  return { api, patches, uploads };
}

function open(api: ApiContextValue, props: Partial<Parameters<typeof SettingsDialog>[0]> = {}) {
  const onClose = vi.fn();
  render(
    <ApiContext.Provider value={api}>
      <SettingsDialog open onClose={onClose} user={USER} {...props} />
    </ApiContext.Provider>,
  );
  return { onClose };
}

const switchNamed = (name: string) => screen.getByRole("switch", { name });

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe("settings dialog, profile", () => {
  it("shows who the user is with read-only names, and refuses a picture that is not an image", async () => {
    const { api, uploads } = fakeApi({});
    const onSignOut = vi.fn();
    const { onClose } = open(api, { onSignOut });
    expect(screen.getByText("Camille Roy")).toBeTruthy();
    expect(screen.getByText("Camille")).toBeTruthy();
    expect(screen.getByText("—")).toBeTruthy();
    const input = screen.getByTestId("avatar-input");
    await act(async () => {
      fireEvent.change(input, {
        target: { files: [new File(["%PDF"], "cv.pdf", { type: "application/pdf" })] },
      });
    });
    expect(screen.getByRole("alert").textContent).toBe("Choisissez une image.");
    expect(uploads).toHaveLength(0);
    fireEvent.click(screen.getByRole("button", { name: "Se déconnecter" }));
    expect(onClose).toHaveBeenCalled();
    expect(onSignOut).toHaveBeenCalled();
  });

  it("uploads the same picture twice, reports the new profile, and shows upload failures", async () => {
    const { api, uploads } = fakeApi({});
    const onProfileUpdated = vi.fn();
    open(api, { onProfileUpdated });
    const input = screen.getByTestId("avatar-input") as HTMLInputElement;
    const png = new File(["png"], "moi.png", { type: "image/png" });
    for (let i = 0; i < 2; i += 1) {
      await act(async () => {
        fireEvent.change(input, { target: { files: [png] } });
      });
    }
    expect(uploads).toEqual([png, png]);
    expect(onProfileUpdated).toHaveBeenLastCalledWith(
      expect.objectContaining({ avatarUrl: "/avatars/2.png" }),
    );
    expect(screen.queryByRole("alert")).toBeNull();
    cleanup();
    const failing = fakeApi({}, { failUpload: true });
    open(failing.api);
    await act(async () => {
      fireEvent.change(screen.getByTestId("avatar-input"), { target: { files: [png] } });
    });
    expect(screen.getByRole("alert").textContent).toBe("Échec du téléversement. Réessayez.");
  });

  it("closes on Escape and on the backdrop, not on clicks inside", () => {
    const { api } = fakeApi({});
    const { onClose } = open(api);
    fireEvent.mouseDown(screen.getByTestId("settings-dialog"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByTestId("settings-overlay"));
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe("settings dialog, preferences", () => {
  async function openPreferences(settings: UserSettings, options = {}) {
    const fake = fakeApi(settings, options);
    open(fake.api);
    fireEvent.click(screen.getByRole("tab", { name: "Préférences" }));
    await waitFor(() => expect(screen.getByTestId("settings-preferences")).toBeTruthy());
    return fake;
  }

  it("sends one PATCH per change with only the changed key", async () => {
    const { patches } = await openPreferences({
      emailDigestEnabled: false,
      emailDigestInterval: 30,
    });
    await act(async () => fireEvent.click(switchNamed("Résumé par e-mail")));
    await act(async () => {
      fireEvent.change(screen.getByTestId("digest-interval"), { target: { value: "60" } });
    });
    expect(patches).toEqual([{ email_digest_enabled: true }, { email_digest_interval: 60 }]);
    expect((screen.getByTestId("digest-interval") as HTMLSelectElement).value).toBe("60");
  });

  it("shows the do-not-disturb defaults without sending them", async () => {
    const { patches } = await openPreferences({ dndEnabled: false });
    await act(async () => fireEvent.click(switchNamed("Ne pas déranger")));
    expect(patches).toEqual([{ dnd_enabled: true }]);
    const times = screen.getAllByDisplayValue(/^\d\d:\d\d$/) as HTMLInputElement[];
    expect(times.map((t) => t.value)).toEqual(["22:00", "08:00"]);
    expect(screen.getByTestId("dnd-info").textContent).toBe(
      "Les notifications sont suspendues de 22:00 à 08:00",
    );
  });

  it("puts a switch back when the server refuses the change", async () => {
    await openPreferences({ showMessagePreview: true }, { failPatch: true });
    const preview = switchNamed("Aperçu des messages");
    await act(async () => fireEvent.click(preview));
    await waitFor(() => expect(preview.getAttribute("aria-checked")).toBe("true"));
    expect(screen.queryByTestId("settings-saving")).toBeNull();
  });

  it("keeps the desktop switch in local storage only", async () => {
    const { patches } = await openPreferences({});
    const desktop = switchNamed("Notifications bureau");
    expect(desktop.getAttribute("aria-checked")).toBe("true");
    fireEvent.click(desktop);
    expect(localStorage.getItem(DESKTOP_NOTIFICATIONS_KEY)).toBe("false");
    expect(desktop.getAttribute("aria-checked")).toBe("false");
    expect(patches).toEqual([]);
  });
});

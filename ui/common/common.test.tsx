import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { ActorAvatar } from "./ActorAvatar";
import { avatarInitials } from "./avatarInitials";
import { CounterBadge, badgeText } from "./CounterBadge";
import { ModalDialog } from "./ModalDialog";
import { PresenceDot } from "./PresenceDot";
import { avatarColorFor } from "../api/records";

afterEach(cleanup);

describe("avatar initials", () => {
  it.each([
    ["Camille Durand", "CD"],
    ["camille durand martin", "CD"],
    ["  élodie  ", "É"],
    ["", "?"],
    ["   ", "?"],
  ])("draws %j as %j", (name, initials) => {
    expect(avatarInitials(name)).toBe(initials);
  });
});

describe("ActorAvatar", () => {
  it("shows initials on the actor's palette colour when there is no picture", () => {
    render(<ActorAvatar name="Camille Durand" actorId="a1" />);
    const box = screen.getByRole("img", { name: "Camille Durand" });
    expect(box.textContent).toBe("CD");
    expect(box.style.backgroundColor).not.toBe("");
    const expected = avatarColorFor("a1");
    const probe = document.createElement("span");
    probe.style.backgroundColor = expected;
    expect(box.style.backgroundColor).toBe(probe.style.backgroundColor);
  });

  it("draws the bot glyph for agents, by type or by the caller's default", () => {
    const { rerender } = render(<ActorAvatar name="Atlas" actorType="bot" />);
    expect(screen.getByRole("img", { name: "Atlas" }).querySelector("svg")).not.toBeNull();
    rerender(<ActorAvatar name="Atlas" defaultToAgent />);
    expect(screen.getByRole("img", { name: "Atlas" }).querySelector("svg")).not.toBeNull();
    rerender(<ActorAvatar name="Atlas" actorType="user" defaultToAgent />);
    expect(screen.getByRole("img", { name: "Atlas" }).textContent).toBe("A");
  });

  it("falls back after a failed picture and retries when the address changes", () => {
    const { rerender } = render(<ActorAvatar name="Léa Roy" avatarUrl="https://x.test/a.png" />);
    const img = screen.getByRole("img", { name: "Léa Roy" }).querySelector("img")!;
    fireEvent.error(img);
    expect(screen.getByRole("img", { name: "Léa Roy" }).textContent).toBe("LR");
    rerender(<ActorAvatar name="Léa Roy" avatarUrl="https://x.test/b.png" />);
    expect(
      screen.getByRole("img", { name: "Léa Roy" }).querySelector("img")?.getAttribute("src"),
    ).toBe("https://x.test/b.png");
  });
});

describe("PresenceDot", () => {
  it("names its state and sizes itself", () => {
    render(<PresenceDot state="away" size="md" />);
    const dot = screen.getByRole("img", { name: "away" });
    expect(dot.style.width).toBe("0.75rem");
    expect(dot.className).toContain("bg-yellow-400");
  });
});

describe("counter badges", () => {
  it.each([
    [1, "1"],
    [9, "9"],
    [10, "9+"],
    [250, "9+"],
  ])("shows %i as %j", (count, text) => expect(badgeText(count)).toBe(text));

  it("draws nothing for zero", () => {
    const { container } = render(<CounterBadge count={0} />);
    expect(container.innerHTML).toBe("");
  });
});

describe("ModalDialog", () => {
  function withPortal() {
    const portal = document.createElement("div");
    portal.id = "modal-portal";
    document.body.append(portal);
    return () => portal.remove();
  }

  it("renders into the portal, closes on Escape and on the backdrop, and locks page scroll", () => {
    const removePortal = withPortal();
    const onClose = vi.fn();
    const { rerender } = render(
      <ModalDialog open onClose={onClose} title="Créer un canal" footer={<button>OK</button>}>
        corps
      </ModalDialog>,
    );
    const dialog = screen.getByRole("dialog", { name: "Créer un canal" });
    expect(document.getElementById("modal-portal")!.contains(dialog)).toBe(true);
    expect(document.body.style.overflow).toBe("hidden");
    fireEvent.keyDown(document, { key: "Escape" });
    fireEvent.click(screen.getByTestId("modal-backdrop"));
    fireEvent.click(screen.getByRole("button", { name: "Fermer" }));
    expect(onClose).toHaveBeenCalledTimes(3);
    rerender(
      <ModalDialog open={false} onClose={onClose}>
        corps
      </ModalDialog>,
    );
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.body.style.overflow).toBe("");
    removePortal();
  });

  it("takes the focus, keeps Tab inside and gives the focus back to its opener on close", () => {
    const removePortal = withPortal();
    const opener = document.createElement("button");
    document.body.append(opener);
    opener.focus();
    const view = (open: boolean) => (
      <ModalDialog
        open={open}
        onClose={() => undefined}
        title="Paramètres"
        footer={<button>OK</button>}
      >
        <input aria-label="nom" />
      </ModalDialog>
    );
    const { rerender } = render(view(true));
    const dialog = screen.getByRole("dialog");
    expect(dialog.contains(document.activeElement)).toBe(true);
    // Tab from the last control wraps to the first one inside (the test engine moves no focus itself).
    const last = screen.getByRole("button", { name: "OK" });
    last.focus();
    fireEvent.keyDown(last, { key: "Tab" });
    expect(document.activeElement).not.toBe(last);
    expect(dialog.contains(document.activeElement)).toBe(true);
    rerender(view(false));
    expect(document.activeElement).toBe(opener);
    opener.remove();
    removePortal();
  });

  it("uses the medium width for unknown sizes", () => {
    const removePortal = withPortal();
    render(
      <ModalDialog open onClose={() => {}} size="huge">
        x
      </ModalDialog>,
    );
    expect(screen.getByRole("dialog").className).toContain("max-w-[28rem]");
    removePortal();
  });
});

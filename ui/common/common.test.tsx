import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { ActorAvatar } from "./ActorAvatar";
import {
  MIN_TEXT_CONTRAST,
  avatarInitials,
  contrastRatio,
  initialsTextColor,
  parseHexColor,
} from "./avatarInitials";
import { CounterBadge, badgeText } from "./CounterBadge";
import { ModalDialog } from "./ModalDialog";
import { PresenceDot } from "./PresenceDot";
import { AVATAR_PALETTE, avatarColorFor } from "../api/records";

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

describe("avatar initials contrast", () => {
  const rgb = (css: string) => {
    const parsed = parseHexColor(css);
    if (parsed) return parsed;
    // The DOM hands colours back as "rgb(r, g, b)".
    const [r, g, b] = css.match(/\d+/g)!.map(Number);
    return [r, g, b] as const;
  };

  it.each([
    ["#000000", "#ffffff", 21],
    ["#ffffff", "#ffffff", 1],
    // Reference pairs of the WCAG ratio: grey #777 on white falls just short of 4.5.
    ["#777777", "#ffffff", 4.48],
    ["#2563EB", "#ffffff", 5.17],
  ])("computes %s on %s as %f", (a, b, ratio) => {
    expect(contrastRatio(parseHexColor(a)!, parseHexColor(b)!)).toBeCloseTo(ratio, 2);
  });

  // Every palette colour, and colours a server may send (too light for white, white itself).
  const backgrounds = [...AVATAR_PALETTE, "#fde047", "#ffffff", "#94a3b8", "#0f0", "#1e293b"];
  it.each(backgrounds)("draws readable initials on %s", (background) => {
    render(<ActorAvatar name="Zoé Ricard" avatarColor={background} />);
    const box = screen.getByRole("img", { name: "Zoé Ricard" });
    expect(box.textContent).toBe("ZR");
    const ratio = contrastRatio(rgb(box.style.color), rgb(box.style.backgroundColor));
    expect(ratio).toBeGreaterThanOrEqual(MIN_TEXT_CONTRAST);
  });

  it("keeps white where white is readable and the background's hue where it is not", () => {
    expect(initialsTextColor("#4F46E5")).toBe("#ffffff");
    const onAmber = parseHexColor(initialsTextColor("#D97706"))!;
    expect(onAmber[0]).toBeGreaterThan(onAmber[1]);
    expect(onAmber[1]).toBeGreaterThan(onAmber[2]);
    expect(initialsTextColor("not a colour")).toBe("#ffffff");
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

  it("draws nothing without content, else the text under its own accessible name", () => {
    const { container, rerender } = render(<CounterBadge content={null} />);
    expect(container.innerHTML).toBe("");
    rerender(<CounterBadge content={{ text: "@9+", label: "12 mentions" }} tone="mention" />);
    expect(screen.getByRole("img", { name: "12 mentions" }).textContent).toBe("@9+");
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

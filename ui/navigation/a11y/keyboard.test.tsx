import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useRef, useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { nextMenuIndex, useMenuKeyboard } from "./useMenuKeyboard";

afterEach(cleanup);

describe("menu keys", () => {
  it.each([
    ["ArrowDown", -1, 3, 0],
    ["ArrowDown", 2, 3, 0],
    ["ArrowUp", 0, 3, 2],
    ["ArrowUp", -1, 3, 2],
    ["Home", 2, 3, 0],
    ["End", 0, 3, 2],
    ["a", 0, 3, null],
    ["ArrowDown", -1, 0, null],
  ])("%s from %i among %i goes to %j", (key, from, count, to) => {
    expect(nextMenuIndex(key, from, count)).toBe(to);
  });
});

function Menu() {
  const [open, setOpen] = useState(false);
  const panel = useRef<HTMLDivElement>(null);
  useMenuKeyboard(panel, open, () => setOpen(false));
  return (
    <>
      <button type="button" onClick={() => setOpen((o) => !o)}>
        opener
      </button>
      {open ? (
        <div role="menu" ref={panel}>
          <button type="button" role="menuitem">
            un
          </button>
          <button type="button" role="menuitem" disabled>
            deux
          </button>
          <button type="button" role="menuitem">
            trois
          </button>
        </div>
      ) : null}
    </>
  );
}

describe("an open menu", () => {
  it("takes the focus, moves with the arrows past disabled items, and gives it back on Escape", () => {
    render(<Menu />);
    const opener = screen.getByText("opener");
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement?.textContent).toBe("un");
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(document.activeElement?.textContent).toBe("trois");
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(document.activeElement?.textContent).toBe("un");
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });
});

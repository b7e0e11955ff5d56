import { useEffect, useRef, type RefObject } from "react";

const ITEM = "[role=menuitem]:not([disabled]), [role=menuitemradio]:not([disabled])";

function itemsOf(menu: HTMLElement): HTMLElement[] {
  return Array.from(menu.querySelectorAll<HTMLElement>(ITEM));
}

/** The index the key moves to among `count` items, or null for keys a menu does not handle. */
export function nextMenuIndex(key: string, current: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case "ArrowDown":
      return current < 0 ? 0 : (current + 1) % count;
    case "ArrowUp":
      return current < 0 ? count - 1 : (current - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}

/**
 * Keyboard behaviour of an open menu: the first item takes the focus, arrows, Home and End move
 * between items (Enter and Space press the focused item, as buttons do), Escape and Tab close
 * the menu. Closing gives the focus back to the control that opened the menu.
 */
export function useMenuKeyboard(
  menu: RefObject<HTMLElement | null>,
  open: boolean,
  onClose: () => void,
): void {
  const latestClose = useRef(onClose);
  useEffect(() => {
    latestClose.current = onClose;
  });

  useEffect(() => {
    if (!open) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const root = menu.current;
    if (root) itemsOf(root)[0]?.focus();

    const onKey = (event: KeyboardEvent) => {
      const panel = menu.current;
      if (!panel) return;
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        // Back to the opener at once, before the menu goes: nothing else gets the focus between.
        if (opener?.isConnected) opener.focus();
        latestClose.current();
        return;
      }
      const active = document.activeElement;
      if (!(active instanceof Node) || !panel.contains(active)) return;
      if (event.key === "Tab") {
        latestClose.current();
        return;
      }
      // A text field inside the menu keeps its own keys.
      if (active instanceof HTMLInputElement) return;
      const items = itemsOf(panel);
      const next = nextMenuIndex(event.key, items.indexOf(active as HTMLElement), items.length);
      if (next === null) return;
      event.preventDefault();
      items[next].focus();
    };
    document.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("keydown", onKey, true);
      const focusLost =
        document.activeElement === null ||
        document.activeElement === document.body ||
        (root?.contains(document.activeElement) ?? false) ||
        !document.activeElement.isConnected;
      if (opener?.isConnected && focusLost) opener.focus();
    };
  }, [menu, open]);
}

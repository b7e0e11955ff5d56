import { useEffect, useRef, type RefObject } from "react";
import { focusablesIn, wrapTab } from "./focusables";

/**
 * While `active`, keeps Tab inside `container` and, when it ends, gives the focus back to the
 * element that had it when the trap began (the control that opened the dialog). The opener is
 * read while rendering, before any field of the dialog takes the focus. The first focusable
 * element is focused unless something inside already has the focus.
 */
export function useFocusTrap(container: RefObject<HTMLElement | null>, active = true): void {
  const opener = useRef<HTMLElement | null>(null);
  if (active && opener.current === null && typeof document !== "undefined") {
    const current = document.activeElement;
    opener.current = current instanceof HTMLElement && current !== document.body ? current : null;
  }

  useEffect(() => {
    if (!active) return;
    const root = container.current;
    // Opened from a menu item that closed with the same change: the menu has given the focus
    // back to its own opener by now, which is where the focus returns later.
    if (!opener.current?.isConnected) {
      const now = document.activeElement;
      opener.current =
        now instanceof HTMLElement && now !== document.body && !root?.contains(now) ? now : null;
    }
    if (root && !root.contains(document.activeElement)) {
      (focusablesIn(root)[0] ?? root).focus();
    }
    const onKey = (event: KeyboardEvent) => {
      if (container.current) wrapTab(container.current, event);
    };
    // A view behind the dialog that focuses itself (a field loading late) must not take the
    // keyboard away from the dialog: the focus goes back to where it was inside.
    let lastInside: HTMLElement | null = null;
    const onFocusIn = (event: FocusEvent) => {
      const panel = container.current;
      const target = event.target;
      if (!panel || !(target instanceof HTMLElement)) return;
      if (panel.contains(target)) {
        lastInside = target;
        return;
      }
      const back = lastInside?.isConnected ? lastInside : (focusablesIn(panel)[0] ?? panel);
      back.focus();
    };
    if (root?.contains(document.activeElement) && document.activeElement instanceof HTMLElement) {
      lastInside = document.activeElement;
    }
    document.addEventListener("keydown", onKey);
    document.addEventListener("focusin", onFocusIn);
    const back = opener.current;
    return () => {
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("focusin", onFocusIn);
      opener.current = null;
      // The opener may have gone with the view that held it; then the focus stays where it is.
      if (back && back.isConnected) back.focus();
    };
  }, [container, active]);
}

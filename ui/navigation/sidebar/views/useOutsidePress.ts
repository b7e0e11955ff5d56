import { useEffect, useRef, type RefObject } from "react";

/**
 * Calls `onOutside` on a mouse press outside `ref` while `active`. Presses inside an element
 * matching `ignoreSelector` are left alone: that is the control that toggles the menu, and
 * closing on its press would only make its click reopen the menu.
 */
export function useOutsidePress(
  ref: RefObject<HTMLElement | null>,
  onOutside: () => void,
  active: boolean,
  ignoreSelector?: string,
): void {
  const latest = useRef(onOutside);
  useEffect(() => {
    latest.current = onOutside;
  });

  useEffect(() => {
    if (!active) return;
    const onPress = (event: MouseEvent) => {
      const target = event.target;
      if (!(target instanceof Node)) return;
      if (ref.current?.contains(target)) return;
      if (ignoreSelector && target instanceof Element && target.closest(ignoreSelector)) return;
      latest.current();
    };
    document.addEventListener("mousedown", onPress, true);
    return () => document.removeEventListener("mousedown", onPress, true);
  }, [ref, active, ignoreSelector]);
}

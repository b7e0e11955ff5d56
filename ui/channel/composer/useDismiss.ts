// Closes a floating panel on a press outside it and, when asked, on Escape.

import { useEffect, useRef, type RefObject } from "react";

export function useDismiss(
  panel: RefObject<HTMLElement | null>,
  onClose: () => void,
  { escape }: { escape: boolean },
): void {
  const closeRef = useRef(onClose);
  useEffect(() => {
    closeRef.current = onClose;
  });
  useEffect(() => {
    const onPress = (event: PointerEvent) => {
      if (panel.current && !panel.current.contains(event.target as Node)) closeRef.current();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.stopPropagation();
      closeRef.current();
    };
    document.addEventListener("pointerdown", onPress, true);
    if (escape) document.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("pointerdown", onPress, true);
      document.removeEventListener("keydown", onKey, true);
    };
  }, [panel, escape]);
}

// Keeps the layout as tall as the visible viewport (which shrinks under on-screen keyboards and
// some window managers' overlays).
export const VIEWPORT_VARIABLE = "--norvex-viewport-height";
const SETTLE_MS = 350;

export function trackViewportHeight(element: HTMLElement, win: Window = window): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const measure = () => {
    const height = Math.round(win.visualViewport?.height ?? win.innerHeight);
    if (height > 0) element.style.setProperty(VIEWPORT_VARIABLE, `${height}px`);
  };
  const onEvent = () => {
    measure();
    if (timer !== undefined) clearTimeout(timer);
    timer = setTimeout(measure, SETTLE_MS);
  };
  const windowEvents = ["resize", "orientationchange", "pageshow", "focusin", "focusout"] as const;
  measure();
  win.visualViewport?.addEventListener("resize", onEvent);
  win.visualViewport?.addEventListener("scroll", onEvent);
  windowEvents.forEach((name) => win.addEventListener(name, onEvent));
  win.document.addEventListener("visibilitychange", onEvent);
  return () => {
    if (timer !== undefined) clearTimeout(timer);
    win.visualViewport?.removeEventListener("resize", onEvent);
    win.visualViewport?.removeEventListener("scroll", onEvent);
    windowEvents.forEach((name) => win.removeEventListener(name, onEvent));
    win.document.removeEventListener("visibilitychange", onEvent);
    element.style.removeProperty(VIEWPORT_VARIABLE);
  };
}

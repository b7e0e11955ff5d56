// Keeps a scrolled list at its very end while the reader follows the newest row, and leaves the
// view where the reader put it once they move it.
//
// Only the reader's own input stops following: the wheel or a key moving up, a touch or a drag
// of the scrollbar that scrolls up. The list's own scrolling (the virtualiser re-applying its
// opening position, or correcting for rows measured taller or shorter than estimated) never
// does. Reaching the end by any means starts following again. Content that grows below the view (a reaction pill, an image
// that loaded, a longer edit, new rows) or a view that gets smaller (a window resize, a taller
// composer) brings a following view back to the end: the newest row is never left cut off.
//
// The virtualiser scrolls to an index through the view's `scrollTo`. That call is routed here:
// once the reader has moved the view and stopped following, it is dropped, unless the page asked
// for the jump itself (`allowJump`), and answered by a scroll event where the view stands.

export interface FollowEnd {
  /** Whether the reader follows the end now. */
  readonly following: boolean;
  /** Starts or stops following (a jump made by the list itself, e.g. to a highlighted row). */
  setFollowing(following: boolean): void;
  /** Lets the list's next scrolls to an index through (asked for by the page, not the reader). */
  allowJump(): void;
  /** Watches the element holding the rows too (it may be replaced while the list lives). */
  watchContent(content: Element | null): void;
  stop(): void;
}

/** How long after the reader's last move up a scroll away from the end counts as theirs. */
const READER_MOVE_MS = 400;
const UP_KEYS = new Set(["PageUp", "ArrowUp", "Home"]);
const SCROLL_KEYS = new Set(["PageUp", "PageDown", "ArrowUp", "ArrowDown", "Home", "End", " "]);

const isTextEntry = (target: EventTarget | null) =>
  target instanceof HTMLElement &&
  (target.isContentEditable || target.tagName === "INPUT" || target.tagName === "TEXTAREA");

export function followEnd(view: HTMLElement, thresholdPx: number, initially: boolean): FollowEnd {
  let following = initially;
  let lastTop = view.scrollTop;
  /** The reader has moved the view since the list appeared. */
  let readerMoved = false;
  /** A touch or a press on the scrollbar is under way. */
  let readerHolding = false;
  let readerMovedUpAt = Number.NEGATIVE_INFINITY;
  let jumpAllowed = false;
  let recheck: ReturnType<typeof setTimeout> | undefined;

  const distance = () => view.scrollHeight - view.scrollTop - view.clientHeight;
  const readerScrolling = () =>
    readerHolding || performance.now() - readerMovedUpAt < READER_MOVE_MS;

  // At once, not smoothly: this runs after layout and before paint, so no frame ever shows the
  // newest row cut off (a smooth scroll would show it cut for the length of the animation).
  const toEnd = () => {
    if (!following) return;
    const end = view.scrollHeight - view.clientHeight;
    if (view.scrollTop < end - 0.5) view.scrollTop = end;
  };

  /** The reader moves the view: up (away from the end) or otherwise. */
  const readerMoves = (up: boolean) => {
    readerMoved = true;
    jumpAllowed = false;
    if (!up) {
      readerMovedUpAt = Number.NEGATIVE_INFINITY;
      return;
    }
    readerMovedUpAt = performance.now();
    if (view.scrollTop > 0) following = false;
    // A move too small to make a scroll leaves the reader at the end: still following.
    clearTimeout(recheck);
    recheck = setTimeout(() => {
      if (distance() < thresholdPx) following = true;
    }, READER_MOVE_MS);
  };

  const onScroll = () => {
    const top = view.scrollTop;
    if (distance() < thresholdPx) {
      following = true;
    } else if (readerScrolling()) {
      if (top < lastTop - 1) following = false;
    }
    // A scroll the list made itself changes nothing: a following view keeps following and is
    // brought to the end by the next change of size (not here: the virtualiser answers a push
    // against its own idea of the end with another correction, scroll after scroll).
    lastTop = view.scrollTop;
  };
  const onWheel = (event: WheelEvent) => readerMoves(event.deltaY < 0);
  const onKey = (event: KeyboardEvent) => {
    if (isTextEntry(event.target) || !SCROLL_KEYS.has(event.key)) return;
    readerMoves(UP_KEYS.has(event.key) || (event.key === " " && event.shiftKey));
  };
  const onTouchStart = () => {
    readerMoves(false);
    readerHolding = true;
  };
  // A press on the view itself and not on a row is a press on its scrollbar.
  const onPointerDown = (event: PointerEvent) => {
    if (event.target !== view) return;
    readerMoves(false);
    readerHolding = true;
  };
  const onRelease = () => {
    if (!readerHolding) return;
    readerHolding = false;
    // A fling goes on moving for a while after the finger leaves.
    readerMovedUpAt = performance.now();
  };
  const listeners: [EventTarget, string, EventListener][] = [
    [view, "scroll", onScroll],
    [view, "wheel", onWheel as EventListener],
    [view, "keydown", onKey as EventListener],
    [view, "touchstart", onTouchStart],
    [view, "pointerdown", onPointerDown as EventListener],
    [window, "touchend", onRelease],
    [window, "touchcancel", onRelease],
    [window, "pointerup", onRelease],
    [window, "pointercancel", onRelease],
    [window, "mouseup", onRelease],
    [window, "blur", onRelease],
  ];
  for (const [target, type, listener] of listeners) {
    target.addEventListener(type, listener, { passive: true });
  }

  const ownScrollTo = Object.getOwnPropertyDescriptor(view, "scrollTo");
  const nativeScrollTo = view.scrollTo.bind(view);
  const routedScrollTo = (...args: [ScrollToOptions?] | [number, number]) => {
    // Dropped once the reader has moved the view away from the end; otherwise the virtualiser's
    // own placement (the opening one, following the end) or a jump the page asked for.
    if (readerMoved && !following && !jumpAllowed) {
      // The virtualiser draws no rows at a place it scrolled to until a scroll event tells it
      // where the view stands: without one, a reader who moved while it placed the list could
      // be left looking at an empty list. Tell it the view stayed where the reader put it.
      queueMicrotask(() => view.dispatchEvent(new Event("scroll")));
      return;
    }
    if (args.length === 2) nativeScrollTo(args[0], args[1]);
    else nativeScrollTo(args[0]);
  };
  view.scrollTo = routedScrollTo as typeof view.scrollTo;

  const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(toEnd);
  observer?.observe(view);
  let content: Element | null = null;

  return {
    get following() {
      return following;
    },
    setFollowing(value) {
      following = value;
    },
    allowJump() {
      jumpAllowed = true;
    },
    watchContent(next) {
      if (next === content || !observer) return;
      if (content) observer.unobserve(content);
      content = next;
      if (content) observer.observe(content);
    },
    stop() {
      observer?.disconnect();
      clearTimeout(recheck);
      for (const [target, type, listener] of listeners) {
        target.removeEventListener(type, listener);
      }
      if (view.scrollTo !== routedScrollTo) return;
      if (ownScrollTo) Object.defineProperty(view, "scrollTo", ownScrollTo);
      else Reflect.deleteProperty(view, "scrollTo");
    },
  };
}

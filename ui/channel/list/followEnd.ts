// Keeps a scrolled list at its very end while the reader follows the newest row. Only scrolling
// decides whether the reader follows: reaching the end starts it, moving up away from the end
// stops it. Content that grows below the view (a reaction pill, an image that loaded, a longer
// edit, a new row) or a view that gets smaller (a window resize, a taller composer) changes
// nothing about it, and a following view is brought back to the end: the newest row is never
// left cut off.

export interface FollowEnd {
  /** Whether the reader follows the end now. */
  readonly following: boolean;
  /** Starts or stops following (a jump made by the list itself, e.g. to a highlighted row). */
  setFollowing(following: boolean): void;
  /** Watches the element holding the rows too (it may be replaced while the list lives). */
  watchContent(content: Element | null): void;
  stop(): void;
}

export function followEnd(view: HTMLElement, thresholdPx: number, initially: boolean): FollowEnd {
  let following = initially;
  let lastTop = view.scrollTop;
  const onScroll = () => {
    const distance = view.scrollHeight - view.scrollTop - view.clientHeight;
    if (distance < thresholdPx) following = true;
    else if (view.scrollTop < lastTop - 1) following = false;
    lastTop = view.scrollTop;
  };
  view.addEventListener("scroll", onScroll, { passive: true });

  // At once, not smoothly: this runs after layout and before paint, so no frame ever shows the
  // newest row cut off (a smooth scroll would show it cut for the length of the animation).
  const toEnd = () => {
    if (!following) return;
    const end = view.scrollHeight - view.clientHeight;
    if (view.scrollTop < end - 0.5) view.scrollTop = end;
  };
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
    watchContent(next) {
      if (next === content || !observer) return;
      if (content) observer.unobserve(content);
      content = next;
      if (content) observer.observe(content);
    },
    stop() {
      observer?.disconnect();
      view.removeEventListener("scroll", onScroll);
    },
  };
}

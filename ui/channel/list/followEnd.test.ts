import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { followEnd, type FollowEnd } from "./followEnd";

// happy-dom lays nothing out: a view with a fixed height over content of a given height, whose
// scroll position is clamped and announced as an engine would. How it behaves in the real
// engine is checked end to end (e2e/test_channel_live.py).
function fakeView(contentHeight: number, viewHeight = 500) {
  const view = document.createElement("div");
  let top = 0;
  const size = { content: contentHeight };
  Object.defineProperty(view, "scrollHeight", { get: () => size.content });
  Object.defineProperty(view, "clientHeight", { get: () => viewHeight });
  Object.defineProperty(view, "scrollTop", {
    get: () => top,
    set: (value: number) => {
      const next = Math.max(0, Math.min(value, size.content - viewHeight));
      if (next === top) return;
      top = next;
      view.dispatchEvent(new Event("scroll"));
    },
  });
  // What the engine's own scrollTo does: a virtualiser calls it to reach an index.
  view.scrollTo = ((options: ScrollToOptions) => {
    view.scrollTop = options.top ?? top;
  }) as typeof view.scrollTo;
  document.body.append(view);
  return { view, size, end: () => size.content - viewHeight };
}

const wheel = (view: HTMLElement, deltaY: number) =>
  view.dispatchEvent(new WheelEvent("wheel", { deltaY, bubbles: true }));

describe("followEnd", () => {
  let follow: FollowEnd | null = null;
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    follow?.stop();
    follow = null;
    document.body.replaceChildren();
    vi.useRealTimers();
  });

  it("keeps following when the list itself scrolls a following view up", () => {
    const { view, end } = fakeView(5000);
    view.scrollTop = end();
    follow = followEnd(view, 50, true);
    // A correction of the virtualiser: rows measured shorter than estimated.
    view.scrollTop = end() - 400;
    expect(follow.following).toBe(true);
    // Its scroll to a stale end offset, then back to the end.
    view.scrollTo({ top: end() - 300 });
    expect(follow.following).toBe(true);
    view.scrollTo({ top: end() });
    expect(view.scrollTop).toBe(end());
  });

  it.each([
    { name: "the wheel", move: (view: HTMLElement) => wheel(view, -300) },
    {
      name: "Page Up",
      move: (view: HTMLElement) =>
        view.dispatchEvent(new KeyboardEvent("keydown", { key: "PageUp", bubbles: true })),
    },
  ])("stops following when the reader moves up with $name", ({ move }) => {
    const { view, end } = fakeView(5000);
    view.scrollTop = end();
    follow = followEnd(view, 50, true);
    move(view);
    view.scrollTop = end() - 300;
    expect(follow.following).toBe(false);
    // Nothing the list does by itself takes the reader back to the end afterwards.
    view.scrollTo({ top: end() });
    vi.advanceTimersByTime(2000);
    view.scrollTo({ top: end() });
    expect(view.scrollTop).toBe(end() - 300);
  });

  it("stops following on a touch or a scrollbar drag that scrolls up", () => {
    const { view, end } = fakeView(5000);
    view.scrollTop = end();
    follow = followEnd(view, 50, true);
    view.dispatchEvent(new Event("touchstart"));
    view.scrollTop = end() - 200;
    expect(follow.following).toBe(false);
    window.dispatchEvent(new Event("touchend"));
    view.scrollTop = end();
    expect(follow.following).toBe(true);

    view.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    view.scrollTop = end() - 200;
    expect(follow.following).toBe(false);
  });

  it("takes no key typed in an editor inside the list as a move", () => {
    const { view, end } = fakeView(5000);
    view.scrollTop = end();
    follow = followEnd(view, 50, true);
    const editor = document.createElement("div");
    editor.contentEditable = "true";
    view.append(editor);
    editor.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowUp", bubbles: true }));
    view.scrollTop = end() - 300;
    expect(follow.following).toBe(true);
  });

  it("follows again once the end is reached, by any means", () => {
    const { view, end, size } = fakeView(5000);
    view.scrollTop = end();
    follow = followEnd(view, 50, true);
    wheel(view, -300);
    view.scrollTop = end() - 1000;
    expect(follow.following).toBe(false);
    vi.advanceTimersByTime(1000);
    view.scrollTop = end() - 10;
    expect(follow.following).toBe(true);
    // The virtualiser's scrolls go through again.
    size.content += 300;
    view.scrollTo({ top: end() });
    expect(view.scrollTop).toBe(end());
  });

  it("follows again when the reader's move up never left the end", () => {
    const { view, end } = fakeView(5000);
    view.scrollTop = end();
    follow = followEnd(view, 50, true);
    wheel(view, -1);
    expect(follow.following).toBe(false);
    vi.advanceTimersByTime(1000);
    expect(follow.following).toBe(true);
  });

  it("lets the opening placement and jumps asked for by the page through", () => {
    const { view, end } = fakeView(5000);
    // Opened at the new-messages divider: not following, placed by the virtualiser.
    follow = followEnd(view, 50, false);
    view.scrollTo({ top: 2000 });
    expect(view.scrollTop).toBe(2000);
    wheel(view, -100);
    view.scrollTop = 1900;
    view.scrollTo({ top: end() });
    expect(view.scrollTop).toBe(1900);
    // The newcomer button: the page asks for the jump, the reader then moves again.
    follow.allowJump();
    view.scrollTo({ top: 3000 });
    expect(view.scrollTop).toBe(3000);
    wheel(view, -100);
    view.scrollTo({ top: 3500 });
    expect(view.scrollTop).toBe(3000);
  });

  it("answers a dropped scroll with a scroll event where the reader left the view", async () => {
    // The virtualiser waits for that event to draw the rows at its place: without it, a reader
    // who moved while the list was being placed saw an empty list until they scrolled again.
    const { view, end } = fakeView(5000);
    follow = followEnd(view, 50, false);
    view.scrollTo({ top: end() });
    wheel(view, -400);
    view.scrollTop = end() - 400;
    const heard: number[] = [];
    view.addEventListener("scroll", () => heard.push(view.scrollTop));
    view.scrollTo({ top: end() });
    await Promise.resolve();
    expect(view.scrollTop).toBe(end() - 400);
    expect(heard).toEqual([end() - 400]);
  });

  it("gives the view its own scrollTo back when stopped", () => {
    const { view } = fakeView(5000);
    const own = view.scrollTo;
    follow = followEnd(view, 50, true);
    expect(view.scrollTo).not.toBe(own);
    follow.stop();
    follow = null;
    expect(view.scrollTo).toBe(own);
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { externalTargetFor, installExternalLinkRule } from "./externalLinks";
import { trackViewportHeight, VIEWPORT_VARIABLE } from "./viewportHeight";

afterEach(() => {
  document.body.innerHTML = "";
  vi.useRealTimers();
});

describe("external link rule", () => {
  it.each([
    ["/documents/files/abc", "https://team.example/documents/files/abc"],
    ["https://example.com/x", "https://example.com/x"],
    ["http://example.com/x", "http://example.com/x"],
    ["/channels/abc", null],
    ["mailto:x@example.com", null],
  ])("%s → %s", (href, expected) => {
    expect(externalTargetFor(href, "https://team.example/")).toBe(expected);
  });

  it("opens external links before any other handler and cancels the web view's navigation", () => {
    const open = vi.fn();
    const inner = vi.fn();
    const stop = installExternalLinkRule("https://team.example", open);
    document.body.innerHTML =
      '<a href="/documents/files/d1"><span id="s">doc</span></a><a id="in" href="/unread">in</a>';
    document.querySelector("a")!.addEventListener("click", inner);
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    document.getElementById("s")!.dispatchEvent(click);
    expect(open).toHaveBeenCalledWith("https://team.example/documents/files/d1");
    expect(click.defaultPrevented).toBe(true);
    expect(inner).not.toHaveBeenCalled();
    const internal = new MouseEvent("click", { bubbles: true, cancelable: true });
    document.getElementById("in")!.dispatchEvent(internal);
    expect(internal.defaultPrevented).toBe(false);
    stop();
  });
});

describe("viewport height tracker", () => {
  it("stores the measured height, re-measures after events and cleans up", () => {
    vi.useFakeTimers();
    const el = document.createElement("div");
    const stop = trackViewportHeight(el);
    expect(el.style.getPropertyValue(VIEWPORT_VARIABLE)).toBe(
      `${Math.round(window.innerHeight)}px`,
    );
    window.dispatchEvent(new Event("resize"));
    vi.advanceTimersByTime(400);
    stop();
    expect(el.style.getPropertyValue(VIEWPORT_VARIABLE)).toBe("");
  });
});

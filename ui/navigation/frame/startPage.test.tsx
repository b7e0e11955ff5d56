import { useLayoutEffect, useRef } from "react";
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { BrowserRouter, Navigate, Route, Routes, useLocation, useNavigate } from "react-router";
import type { Channel } from "../../api/types";
import { channelStore, emptyChannelStoreData, useChannelStore } from "../../state/channelStore";
import { LAST_PAGE_KEY } from "./lastPage";
import { LandingView } from "./LandingView";
import { useRememberedPage } from "./useRememberedPage";

const A = "0b7e6a56-3f55-4c1e-9d1b-3e1f2a9c8d70";
const B = "1c8f7b67-4066-4d2f-8e2c-4f203b0d9e81";
const GONE = "2d9f8c78-5177-4e3f-9f3d-50314c1eaf92";

let go: (path: string) => void = () => undefined;

/**
 * A user who clicks a channel row in the very update that lists the channels, before the views
 * drawn by that update have acted: a navigation made while that update is committed.
 */
function ClickWhenListed({ channelId }: { channelId: string }) {
  const navigate = useNavigate();
  const listed = useChannelStore((s) => s.channels.length > 0);
  const clicked = useRef(false);
  useLayoutEffect(() => {
    if (!listed || clicked.current) return;
    clicked.current = true;
    void navigate(`/channels/${channelId}`);
  }, [listed, navigate, channelId]);
  return null;
}

/** The frame's start in miniature: its routes (pages as markers) and the remembered page. */
function Frame({ clickBefore, clickAfter }: { clickBefore?: string; clickAfter?: string }) {
  const location = useLocation();
  const navigate = useNavigate();
  go = (path) => void navigate(path);
  const remembered = useRememberedPage(location.pathname);
  return (
    <>
      <output data-testid="path">{location.pathname}</output>
      {clickBefore ? <ClickWhenListed channelId={clickBefore} /> : null}
      <Routes>
        <Route path="/" element={<LandingView remembered={remembered} />} />
        <Route path="/channels/:id" element={null} />
        <Route path="/unread" element={null} />
        <Route path="/drafts" element={null} />
        <Route path="/browse" element={null} />
        <Route path="*" element={<Navigate to="/" replace />} />
      </Routes>
      {clickAfter ? <ClickWhenListed channelId={clickAfter} /> : null}
    </>
  );
}

const listed = (...ids: string[]) =>
  channelStore
    .getState()
    .setChannels(ids.map((id) => ({ id, name: id.slice(0, 4), channelType: "public" }) as Channel));

// The frame's own router, on the window's address as the app has it.
function start(at: string, remembered: string | null, clicks: Parameters<typeof Frame>[0] = {}) {
  if (remembered) localStorage.setItem(LAST_PAGE_KEY, remembered);
  window.history.replaceState(null, "", at);
  render(
    <BrowserRouter>
      <Frame {...clicks} />
    </BrowserRouter>,
  );
}

const path = () => screen.getByTestId("path").textContent;

beforeEach(() => {
  localStorage.clear();
  channelStore.setState(emptyChannelStoreData());
});
afterEach(cleanup);

describe("the page opened at start", () => {
  it.each([
    // The real start document passes through "/": the page open last time still wins.
    ["the start document, /browse open last time", "/index.html", "/browse", [A, B], "/browse"],
    ["the drafts page", "/", "/drafts", [A, B], "/drafts"],
    ["the unread page, before any channel is known", "/", "/unread", [], "/unread"],
    ["a channel other than the first", "/index.html", `/channels/${B}`, [A, B], `/channels/${B}`],
    [
      "a channel left since: the first one",
      "/index.html",
      `/channels/${GONE}`,
      [A, B],
      `/channels/${A}`,
    ],
    ["nothing remembered: the first channel", "/index.html", null, [A, B], `/channels/${A}`],
    ["an address opened directly wins", `/channels/${A}`, "/browse", [A, B], `/channels/${A}`],
  ])("%s", (_name, at, remembered, channels, expected) => {
    listed(...channels);
    start(at, remembered);
    expect(path()).toBe(expected);
    // What is open now is what the next start reopens.
    expect(localStorage.getItem(LAST_PAGE_KEY)).toBe(expected);
  });

  it("waits for the channel list to reopen a channel, unless the user went elsewhere meanwhile", () => {
    start("/index.html", `/channels/${B}`);
    expect(path()).toBe("/");
    act(() => listed(A, B));
    expect(path()).toBe(`/channels/${B}`);

    cleanup();
    channelStore.setState(emptyChannelStoreData());
    start("/index.html", `/channels/${B}`);
    act(() => go("/drafts"));
    act(() => go("/"));
    act(() => listed(A, B));
    expect(path()).toBe(`/channels/${A}`);
  });

  // The channel list arrives and the user clicks the second channel before the landing view has
  // acted on the first: wherever the click sits in the tree, the user stays on their channel.
  it.each([
    ["nothing remembered", "clickBefore", null],
    ["nothing remembered", "clickAfter", null],
    ["another channel remembered", "clickBefore", `/channels/${A}`],
    ["another channel remembered", "clickAfter", `/channels/${A}`],
  ] as const)("a click as the list arrives wins (%s, %s)", (_name, where, remembered) => {
    start("/", remembered, { [where]: B });
    act(() => listed(A, B));
    expect(path()).toBe(`/channels/${B}`);
    expect(window.location.pathname).toBe(`/channels/${B}`);
    expect(localStorage.getItem(LAST_PAGE_KEY)).toBe(`/channels/${B}`);
  });
});

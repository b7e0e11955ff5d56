import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MemoryRouter, Navigate, Route, Routes, useLocation, useNavigate } from "react-router";
import type { Channel } from "../../api/types";
import { channelStore, emptyChannelStoreData } from "../../state/channelStore";
import { LAST_PAGE_KEY } from "./lastPage";
import { LandingView } from "./LandingView";
import { useRememberedPage } from "./useRememberedPage";

const A = "0b7e6a56-3f55-4c1e-9d1b-3e1f2a9c8d70";
const B = "1c8f7b67-4066-4d2f-8e2c-4f203b0d9e81";
const GONE = "2d9f8c78-5177-4e3f-9f3d-50314c1eaf92";

let go: (path: string) => void = () => undefined;

/** The frame's start in miniature: its routes (pages as markers) and the remembered page. */
function Frame() {
  const location = useLocation();
  const navigate = useNavigate();
  go = (path) => void navigate(path);
  const remembered = useRememberedPage(location.pathname);
  return (
    <>
      <output data-testid="path">{location.pathname}</output>
      <Routes>
        <Route path="/" element={<LandingView remembered={remembered} />} />
        <Route path="/channels/:id" element={null} />
        <Route path="/unread" element={null} />
        <Route path="/drafts" element={null} />
        <Route path="/browse" element={null} />
        <Route path="*" element={<Navigate to="/" replace />} />
      </Routes>
    </>
  );
}

const listed = (...ids: string[]) =>
  channelStore
    .getState()
    .setChannels(ids.map((id) => ({ id, name: id.slice(0, 4), channelType: "public" }) as Channel));

function start(at: string, remembered: string | null) {
  if (remembered) localStorage.setItem(LAST_PAGE_KEY, remembered);
  render(
    <MemoryRouter initialEntries={[at]}>
      <Frame />
    </MemoryRouter>,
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
});

import { afterEach, describe, expect, it } from "vitest";
import {
  LAST_PAGE_KEY,
  landingTarget,
  lastPageOf,
  readLastPage,
  rememberLastPage,
} from "./lastPage";

const A = "0b7e6a56-3f55-4c1e-9d1b-3e1f2a9c8d70";
const B = "1c8f7b67-4066-4d2f-8e2c-4f203b0d9e81";

afterEach(() => localStorage.clear());

describe("reopening the last page", () => {
  it("remembers the frame's own pages and channels, never the landing path", () => {
    rememberLastPage(`/channels/${A}`);
    rememberLastPage("/");
    rememberLastPage("/nowhere");
    expect(localStorage.getItem(LAST_PAGE_KEY)).toBe(`/channels/${A}`);
    rememberLastPage("/browse");
    expect(readLastPage()).toEqual({ kind: "page", path: "/browse" });
    localStorage.setItem(LAST_PAGE_KEY, "/channels/../../etc");
    expect(readLastPage()).toBeNull();
  });

  it.each([
    ["nothing remembered opens the first channel", null, [A, B], `/channels/${A}`],
    ["a remembered channel still listed", lastPageOf(`/channels/${B}`), [A, B], `/channels/${B}`],
    ["a remembered channel that is gone", lastPageOf(`/channels/${B}`), [A], `/channels/${A}`],
    ["a remembered page, even before the list loads", lastPageOf("/drafts"), [], "/drafts"],
    ["a channel while the list is empty waits", lastPageOf(`/channels/${B}`), [], null],
  ])("%s", (_name, remembered, ids, target) => {
    expect(landingTarget(remembered, ids)).toBe(target);
  });
});

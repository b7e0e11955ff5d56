import { afterEach, describe, expect, it, vi } from "vitest";
import type { Channel } from "../../api/types";
import { createDebouncedSearch } from "./debouncedSearch";
import {
  clearRecentSearches,
  readRecentSearches,
  RECENT_SEARCHES_KEY,
  rememberSearch,
} from "./recentSearches";
import { matchChannels, moveSelection } from "./searchResults";

const channel = (name: string, i = 0): Channel =>
  ({ id: `id-${name}-${i}`, name, channelType: "public" }) as Channel;

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

describe("channel matching", () => {
  const store = [channel("Général"), channel("design team"), channel("design"), channel("dev")];

  it.each([
    ["d", ["design team", "design", "dev"]],
    ["DESIGN", ["design team", "design"]],
    ["design ", ["design team"]],
    ["   ", []],
    ["", []],
    ["zz", []],
  ])("%j matches %j in store order", (query, names) => {
    expect(matchChannels(store, query).map((r) => r.label)).toEqual(names);
  });

  it("shows at most eight channels", () => {
    const many = Array.from({ length: 20 }, (_, i) => channel(`canal-${i}`, i));
    expect(matchChannels(many, "canal")).toHaveLength(8);
  });
});

describe("keyboard selection", () => {
  it.each([
    [0, "ArrowDown", 3, 1],
    [2, "ArrowDown", 3, 2],
    [0, "ArrowUp", 3, 0],
    [2, "ArrowUp", 3, 1],
    [0, "ArrowDown", 0, 0],
  ] as const)("from %i, %s among %i goes to %i", (from, key, count, to) => {
    expect(moveSelection(from, key, count)).toBe(to);
  });
});

describe("recent searches", () => {
  it("keeps one entry per search, newest first, five at most", () => {
    for (const q of ["un", "deux", "trois", "quatre", "cinq"]) rememberSearch(q);
    expect(rememberSearch("  deux ")).toEqual(["deux", "cinq", "quatre", "trois", "un"]);
    expect(rememberSearch("six")).toEqual(["six", "deux", "cinq", "quatre", "trois"]);
    expect(JSON.parse(localStorage.getItem(RECENT_SEARCHES_KEY)!)).toHaveLength(5);
  });

  it("reads unreadable or foreign storage as an empty list, and clears", () => {
    localStorage.setItem(RECENT_SEARCHES_KEY, "{not json");
    expect(readRecentSearches()).toEqual([]);
    localStorage.setItem(RECENT_SEARCHES_KEY, JSON.stringify({ a: 1 }));
    expect(readRecentSearches()).toEqual([]);
    rememberSearch("x");
    clearRecentSearches();
    expect(localStorage.getItem(RECENT_SEARCHES_KEY)).toBeNull();
  });
});

describe("server search timing", () => {
  function setup() {
    vi.useFakeTimers();
    const fired: string[] = [];
    const currents: (() => boolean)[] = [];
    const clear = vi.fn();
    const search = createDebouncedSearch({
      clear,
      fire: (q, isCurrent) => {
        fired.push(q);
        currents.push(isCurrent);
      },
    });
    return { search, fired, currents, clear };
  }

  it("sends nothing for one letter and once, trimmed, 250 ms after the last keystroke", () => {
    const { search, fired, clear } = setup();
    search.update("d");
    vi.advanceTimersByTime(1000);
    expect(fired).toEqual([]);
    expect(clear).toHaveBeenCalledTimes(1);
    search.update("de");
    vi.advanceTimersByTime(200);
    search.update("de ");
    vi.advanceTimersByTime(249);
    expect(fired).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(fired).toEqual(["de"]);
  });

  it("drops an answer that arrives after the query changed, and cancels on close", () => {
    const { search, fired, currents } = setup();
    search.update("alpha");
    vi.advanceTimersByTime(250);
    expect(currents[0]()).toBe(true);
    search.update("alphab");
    expect(currents[0]()).toBe(false);
    search.cancel();
    vi.advanceTimersByTime(1000);
    expect(fired).toEqual(["alpha"]);
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import type { ActorSearchHit } from "../../api/types";
import { createConversationSearch, visibleHits } from "./conversationSearch";

const hit = (id: string, displayName = id): ActorSearchHit => ({ id, displayName });

afterEach(() => vi.useRealTimers());

describe("conversation search", () => {
  it("leaves out the current user and people already picked", () => {
    expect(visibleHits([hit("me"), hit("a"), hit("b")], "me", [hit("a")]).map((h) => h.id)).toEqual(
      ["b"],
    );
  });

  it("waits 300 ms after the last change, searches the text as typed, and drops superseded answers", async () => {
    vi.useFakeTimers();
    const answers: Record<string, ActorSearchHit[]> = {
      " l": [hit("x")],
      lé: [hit("me"), hit("lea")],
    };
    const search = vi.fn(async (q: string) => answers[q] ?? []);
    const onHits = vi.fn();
    const scheduler = createConversationSearch({
      search,
      currentUserId: "me",
      onHits,
      onSearching: () => {},
    });
    scheduler.update("l", []);
    expect(onHits).toHaveBeenLastCalledWith([]); // fewer than 2 characters: emptied at once
    scheduler.update(" l", []); // spaces count
    vi.advanceTimersByTime(200);
    scheduler.update("lé", []);
    vi.advanceTimersByTime(299);
    expect(search).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    await vi.waitFor(() => expect(onHits).toHaveBeenLastCalledWith([hit("lea")]));
    expect(search).toHaveBeenCalledTimes(1);
    expect(search).toHaveBeenCalledWith("lé");
  });

  it("gives no hits when the search fails", async () => {
    vi.useFakeTimers();
    const onHits = vi.fn();
    const scheduler = createConversationSearch({
      search: () => Promise.reject(new Error("503")),
      currentUserId: "me",
      onHits,
      onSearching: () => {},
    });
    scheduler.update("léa", []);
    vi.advanceTimersByTime(300);
    await vi.waitFor(() => expect(onHits).toHaveBeenCalledWith([]));
  });
});

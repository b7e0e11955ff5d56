import { describe, expect, it } from "vitest";
import { createChannelStore } from "./channelStore";
import { holdsMessage, insertMessage, stepsBetween } from "./messageList";
import { at, makeMessage } from "./testing/fixtures";

describe("what changed between two lists", () => {
  it("names the live steps taken through the store, oldest first", () => {
    const store = createChannelStore();
    store.getState().setMessages("c1", [makeMessage({ id: "a", createdAt: at(1) })]);
    const drawn = store.getState().messages.c1;
    const live = makeMessage({ id: "b", createdAt: at(2) });
    store.getState().addMessage("c1", live);
    store.getState().updateMessage("c1", "a", { pinned: true });
    const now = store.getState().messages.c1;

    const steps = stepsBetween(drawn, now);
    expect(steps?.map((step) => step.kind)).toEqual(["append", "replace"]);
    expect(steps?.[0].message).toBe(live);
    expect(steps?.[1]).toMatchObject({ kind: "replace", index: 0, previous: drawn[0] });
    expect(stepsBetween(now, now)).toEqual([]);
  });

  it.each([
    { name: "a list given whole", change: "set" },
    { name: "an older page", change: "prepend" },
    { name: "a removed unsent copy", change: "discard" },
  ])("has no steps for $name: the view reads the whole list", ({ change }) => {
    const store = createChannelStore();
    store
      .getState()
      .setMessages("c1", [
        makeMessage({ id: "a", createdAt: at(2) }),
        makeMessage({ id: "temp-1", createdAt: at(3) }),
      ]);
    const drawn = store.getState().messages.c1;
    if (change === "set") store.getState().setMessages("c1", [...drawn]);
    if (change === "prepend") {
      store.getState().prependMessages("c1", [makeMessage({ id: "z", createdAt: at(1) })]);
    }
    if (change === "discard") store.getState().discardMessage("c1", "temp-1");
    expect(stepsBetween(drawn, store.getState().messages.c1)).toBeNull();
  });
});

describe("the ids a list holds", () => {
  it("stay right for an older list after the newest took its id set", () => {
    const first = [makeMessage({ id: "a", createdAt: at(1) })];
    const live = makeMessage({ id: "b", createdAt: at(2) });
    const second = insertMessage(first, live);
    expect(holdsMessage(second, "b")).toBe(true);
    // The older list never held "b": adding it there adds it.
    expect(holdsMessage(first, "b")).toBe(false);
    expect(insertMessage(first, live).map((message) => message.id)).toEqual(["a", "b"]);
    expect(insertMessage(second, { ...live })).toBe(second);
  });

  it("forget the optimistic copy once the server copy replaced it", () => {
    const pending = makeMessage({ id: "temp-9", clientId: "k", createdAt: at(3) });
    const sent = insertMessage([makeMessage({ id: "a", createdAt: at(1) })], pending);
    const stored = insertMessage(sent, makeMessage({ id: "m9", clientId: "k", createdAt: at(2) }));
    expect(stored.map((message) => message.id)).toEqual(["a", "m9"]);
    expect(holdsMessage(stored, "temp-9")).toBe(false);
    // A second server copy with the same client id (the POST answer after the live one) is a
    // different id: it is added, as before, but no optimistic copy is left to remove.
    expect(insertMessage(stored, { ...stored[1] })).toBe(stored);
  });
});

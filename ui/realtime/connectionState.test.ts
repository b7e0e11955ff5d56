import { describe, expect, it } from "vitest";
import type { CableState } from "./CableConnection";
import { connectionStateOf, createConnectionStore, type ConnectionState } from "./connectionState";

describe("connection state for the banner", () => {
  it.each<[CableState, boolean, boolean, ConnectionState]>([
    ["idle", false, false, "online"],
    ["connecting", false, false, "online"], // the first attempt of a fresh frame
    ["connected", true, false, "online"],
    ["reconnecting", true, false, "reconnecting"],
    ["connecting", true, false, "reconnecting"], // a later attempt
    ["reconnecting", false, false, "reconnecting"], // the server was down from the start
    ["connected", true, true, "reconnecting"], // the cable lives, requests get no answer
    ["reconnecting", true, true, "offline"],
    ["disconnected", true, false, "offline"], // refused, waiting for a new token
  ])("cable %s (was connected: %s), requests failing %s -> %s", (cable, was, failing, state) => {
    expect(connectionStateOf({ cable, cableWasConnected: was, requestsFailing: failing })).toBe(
      state,
    );
  });

  it("remembers that the cable was connected and forgets it on reset", () => {
    const store = createConnectionStore();
    store.getState().cableChanged("connecting");
    store.getState().cableChanged("connected");
    store.getState().cableChanged("connecting");
    expect(connectionStateOf(store.getState())).toBe("reconnecting");
    store.getState().requestSettled(false);
    store.getState().requestSettled(true);
    store.getState().reset();
    expect(store.getState()).toMatchObject({ cable: "idle", cableWasConnected: false });
  });
});

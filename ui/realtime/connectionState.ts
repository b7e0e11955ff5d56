// Whether the workspace is reachable, for a quiet banner: from the cable's state and from the
// outcome of REST requests (a request that got no answer at all, or a gateway's "unavailable").

import { useStore } from "zustand";
import { createStore, type StoreApi } from "zustand/vanilla";
import type { CableState } from "./CableConnection";

export type ConnectionState = "online" | "reconnecting" | "offline";

export interface ConnectionData {
  cable: CableState;
  /** The cable was proven alive at least once since the frame opened. */
  cableWasConnected: boolean;
  /** The last REST exchange got no answer from the server. */
  requestsFailing: boolean;
}

export interface ConnectionActions {
  cableChanged(state: CableState): void;
  requestSettled(reachable: boolean): void;
  reset(): void;
}

export type ConnectionStore = StoreApi<ConnectionData & ConnectionActions>;

const INITIAL: ConnectionData = { cable: "idle", cableWasConnected: false, requestsFailing: false };

export function createConnectionStore(): ConnectionStore {
  return createStore<ConnectionData & ConnectionActions>()((set) => ({
    ...INITIAL,
    cableChanged: (cable) =>
      set((state) =>
        state.cable === cable
          ? state
          : { cable, cableWasConnected: state.cableWasConnected || cable === "connected" },
      ),
    requestSettled: (reachable) =>
      set((state) =>
        state.requestsFailing === !reachable ? state : { requestsFailing: !reachable },
      ),
    reset: () => set(INITIAL),
  }));
}

/**
 * "offline": the server refused the cable for good (it waits for a new token) or neither the
 * cable nor the requests reach it; "reconnecting": the cable is being re-opened or requests
 * fail; "online" otherwise, including the first connection attempt of a fresh frame.
 */
export function connectionStateOf(data: ConnectionData): ConnectionState {
  const cableDown =
    data.cable === "reconnecting" ||
    data.cable === "disconnected" ||
    (data.cable === "connecting" && data.cableWasConnected);
  if (data.cable === "disconnected" && data.cableWasConnected) return "offline";
  if (cableDown && data.requestsFailing) return "offline";
  if (cableDown || data.requestsFailing) return "reconnecting";
  return "online";
}

/** The one connection state of the signed-in frame. */
export const connectionStore = createConnectionStore();

/** "online" / "reconnecting" / "offline", redrawn only when it changes. */
export function useConnectionState(): ConnectionState {
  return useStore(connectionStore, connectionStateOf);
}

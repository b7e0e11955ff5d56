// The signed-in user's own presence as others can see it: the status they chose, but only while
// the workspace is reachable. Without a connection nobody sees them online, so neither do they.
import { useStore } from "zustand";
import { translate } from "../i18n";
import {
  connectionStateOf,
  connectionStore as frameConnection,
  type ConnectionData,
  type ConnectionStore,
} from "../realtime/connectionState";
import {
  presenceStore as appPresence,
  type MyStatus,
  type PresenceStore,
} from "../realtime/presenceStore";
import type { PresenceState } from "./PresenceDot";

export type OwnPresence = Extract<PresenceState, "online" | "away" | "offline" | "connecting">;

/**
 * "offline" when the server is out of reach, "connecting" while the cable is being opened (the
 * first time included: until then the user is not online for anyone), else the chosen status.
 */
export function ownPresenceOf(myStatus: MyStatus, connection: ConnectionData): OwnPresence {
  const state = connectionStateOf(connection);
  if (state === "offline") return "offline";
  if (state === "reconnecting" || connection.cable !== "connected") return "connecting";
  return myStatus;
}

/** The user's own presence, redrawn only when it changes. */
export function useOwnPresence(
  presence: PresenceStore = appPresence,
  connection: ConnectionStore = frameConnection,
): OwnPresence {
  const myStatus = useStore(presence, (s) => s.myStatus);
  return useStore(connection, (data) => ownPresenceOf(myStatus, data));
}

/** The one-line state under a person's name ("Disponible", "Absent", "Hors ligne", "Connexion…"). */
export function presenceText(state: PresenceState): string {
  switch (state) {
    case "online":
      return translate("common.available", { defaultValue: "Disponible" });
    case "away":
      return translate("common.away", { defaultValue: "Absent" });
    case "connecting":
      return translate("common.connecting", { defaultValue: "Connexion…" });
    case "agent":
      return translate("common.aiAgent", { defaultValue: "Agent IA" });
    default:
      return translate("common.offline", { defaultValue: "Hors ligne" });
  }
}

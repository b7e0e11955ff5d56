import { describe, expect, it } from "vitest";
import type { ConnectionData } from "../realtime/connectionState";
import { ownPresenceOf, presenceText } from "./ownPresence";

const connection = (extra: Partial<ConnectionData>): ConnectionData => ({
  cable: "connected",
  cableWasConnected: true,
  requestsFailing: false,
  ...extra,
});

describe("the user's own presence", () => {
  it.each([
    ["connected", connection({}), "online", "online"],
    ["connected and away", connection({}), "away", "away"],
    [
      "first connection not made yet",
      connection({ cable: "connecting", cableWasConnected: false }),
      "online",
      "connecting",
    ],
    [
      "never reached, requests unanswered",
      connection({ cable: "reconnecting", cableWasConnected: false, requestsFailing: true }),
      "online",
      "offline",
    ],
    [
      "cable dropped, being reopened",
      connection({ cable: "reconnecting" }),
      "online",
      "connecting",
    ],
    ["cable reopening after a drop", connection({ cable: "connecting" }), "away", "connecting"],
    [
      "cable dropped and requests unanswered",
      connection({ cable: "reconnecting", requestsFailing: true }),
      "online",
      "offline",
    ],
    [
      "refused for good after a connection",
      connection({ cable: "disconnected" }),
      "online",
      "offline",
    ],
    [
      "cable up but requests unanswered",
      connection({ requestsFailing: true }),
      "online",
      "connecting",
    ],
  ] as const)("%s", (_name, data, chosen, shown) => {
    expect(ownPresenceOf(chosen, data)).toBe(shown);
  });

  it.each([
    ["online", "Disponible"],
    ["away", "Absent"],
    ["offline", "Hors ligne"],
    ["connecting", "Connexion…"],
    ["agent", "Agent IA"],
  ] as const)("%s reads %s", (state, text) => {
    expect(presenceText(state)).toBe(text);
  });
});

import { describe, expect, it } from "vitest";
import { at, makeChannel } from "../../../state/testing/fixtures";
import type { Channel } from "../../../api/types";
import { buildNowList, mentionSubtitle, mentionTitle } from "./nowList";

function waitingMission(name: string): Channel {
  return makeChannel({
    name,
    channelType: "mission",
    metadata: { mission: { mission_id: name, synapse_status: "needs_input" } },
  });
}

describe("the now list", () => {
  it("shows missions waiting for input first and keeps four items", () => {
    const missions = ["m1", "m2", "m3", "m4", "m5"].map(waitingMission);
    const mentioned = makeChannel({ name: "general" });
    const items = buildNowList([mentioned, ...missions], { [mentioned.id]: 2 });

    expect(items.map((item) => item.title)).toEqual(["m1", "m2", "m3", "m4"]);
    expect(items[0]).toMatchObject({
      kind: "mission",
      subtitle: "L'agent attend votre réponse pour continuer",
    });
  });

  it("follows the missions with mentioned channels, most recent message first", () => {
    const running = makeChannel({
      name: "busy",
      channelType: "mission",
      metadata: { mission: { mission_id: "x", synapse_status: "running" } },
    });
    const older = makeChannel({ name: "older", lastMessageAt: at(1) });
    const newer = makeChannel({ name: "newer", lastMessageAt: at(5) });
    const quiet = makeChannel({ name: "quiet", lastMessageAt: at(9) });
    const items = buildNowList([running, older, quiet, newer, waitingMission("w")], {
      [older.id]: 1,
      [newer.id]: 3,
      [quiet.id]: 0,
    });

    expect(items.map((item) => [item.kind, item.title])).toEqual([
      ["mission", "w"],
      ["mention", "3 mentions · newer"],
      ["mention", "1 mention · older"],
    ]);
  });

  it.each([
    [1, "1 mention · général"],
    [2, "2 mentions · général"],
  ])("titles %i mention(s)", (count, title) => {
    expect(mentionTitle(count, "général")).toBe(title);
  });

  it.each([
    [
      "sender and preview",
      { lastMessageSenderName: "Léa", lastMessagePreview: "Salut" },
      "Léa : Salut",
    ],
    ["an unknown sender", { lastMessagePreview: "Salut" }, "Salut"],
    ["no preview", { lastMessageSenderName: "Léa" }, null],
  ])("writes the subtitle with %s", (_case, fields, subtitle) => {
    expect(mentionSubtitle(makeChannel(fields))).toBe(subtitle);
  });
});

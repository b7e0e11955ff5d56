import { describe, expect, it } from "vitest";
import { at, makeChannel } from "../../../state/testing/fixtures";
import type { Channel, MissionContext } from "../../../api/types";
import { DEFAULT_WORKSPACE_COLOR, WITHOUT_WORKSPACE, groupMissions } from "./missionGroups";
import { missionDotOf, missionRank } from "./missionStatus";

function mission(
  name: string,
  status: string | null,
  workspace: MissionContext | null = null,
  lastMessageAt?: string,
): Channel {
  return makeChannel({
    name,
    channelType: "mission",
    metadata: { mission: { mission_id: `m-${name}`, synapse_status: status } },
    missionContext: workspace,
    lastMessageAt,
  });
}

const alpha = { workspaceId: "w-alpha", workspaceName: "Alpha", workspaceColor: "#ef4444" };
const beta = { workspaceId: "w-beta", workspaceName: "Beta" };

describe("mission rank", () => {
  it.each([
    ["needs_input", 0],
    ["queued", 1],
    ["running", 1],
    ["harvested", 1],
    ["done", 2],
    ["failed", 2],
    ["cancelled", 2],
    ["something_new", 2],
    [null, 2],
  ] as const)("ranks status %j as %i", (status, rank) => {
    expect(missionRank(mission("m", status))).toBe(rank);
  });

  it("accepts the camel-case spelling of the status", () => {
    const channel = makeChannel({
      channelType: "mission",
      metadata: { mission: { mission_id: "m", synapseStatus: "needs_input" } },
    });
    expect(missionRank(channel)).toBe(0);
  });
});

describe("mission dot", () => {
  it.each([
    [null, { kind: "none" }],
    ["done", { kind: "offline", status: "done" }],
    ["needs_input", { kind: "waiting", status: "needs_input" }],
    ["running", { kind: "active", status: "running" }],
  ] as const)("marks status %j", (status, dot) => {
    expect(missionDotOf(mission("m", status))).toEqual(dot);
  });
});

describe("mission groups", () => {
  const order = (groups: ReturnType<typeof groupMissions>) =>
    groups.map((group) => [group.key, group.channels.map((channel) => channel.name)]);

  it("sorts a group by rank, then recency", () => {
    const groups = groupMissions([
      mission("finished", "done", alpha, at(9)),
      mission("older run", "running", alpha, at(1)),
      mission("newer run", "running", alpha, at(5)),
      mission("waiting", "needs_input", alpha, at(0)),
    ]);
    expect(order(groups)).toEqual([["w-alpha", ["waiting", "newer run", "older run", "finished"]]]);
  });

  it("brings the group of a mission needing input first", () => {
    const groups = groupMissions([
      mission("a", "running", alpha),
      mission("b", "needs_input", beta),
      mission("c", "running"),
    ]);
    expect(groups.map((group) => group.key)).toEqual(["w-beta", "w-alpha", WITHOUT_WORKSPACE]);
  });

  it("puts the group without workspace after named ones of equal rank, named ones by name", () => {
    const groups = groupMissions([
      mission("loose", "running"),
      mission("b", "queued", beta),
      mission("a", "running", alpha),
      mission("idle", "done", { workspaceId: "w-aaa", workspaceName: "Aardvark" }),
    ]);
    expect(groups.map((group) => group.key)).toEqual([
      "w-alpha",
      "w-beta",
      WITHOUT_WORKSPACE,
      "w-aaa",
    ]);
  });

  it("names and colours a group from its workspace, with defaults", () => {
    const [named, bare] = groupMissions([mission("a", "running", alpha), mission("b", "done")]);
    expect([named.workspaceName, named.workspaceColor]).toEqual(["Alpha", "#ef4444"]);
    expect([bare.workspaceName, bare.workspaceColor]).toEqual([null, DEFAULT_WORKSPACE_COLOR]);
    expect(groupMissions([mission("c", "done", beta)])[0].workspaceColor).toBe(
      DEFAULT_WORKSPACE_COLOR,
    );
  });
});

import { describe, expect, it } from "vitest";
import { makeMessage, USER_ID } from "../../state/testing/fixtures";
import { missionFallbackEvents, missionSystemPrompts } from "./missionData";

const invite = [{ type: "mention_invite", block_id: "b1" }] as never;

describe("mission channel data", () => {
  it.each([
    ["for everyone", {}, true],
    ["for this user", { metadata: { visibleTo: USER_ID } }, true],
    ["for someone else", { metadata: { visible_to: "other" } }, false],
    ["deleted", { deletedAt: "2024-05-01T09:00:00Z" }, false],
    ["without an invitation block", { blocks: [] }, false],
    ["not a system message", { messageType: "text" }, false],
  ])("a system prompt %s is shown: %s", (_, over, shown) => {
    const message = makeMessage({ messageType: "system", blocks: invite, ...over });
    expect(missionSystemPrompts([message], USER_ID)).toEqual(shown ? [message] : []);
  });

  it("mirrors non-blank, non-system messages as events, naming senders except the agent", () => {
    const user = makeMessage({ id: "u1", content: "Lance l'analyse", senderName: "Camille" });
    const agent = makeMessage({ id: "a1", content: "C'est parti", messageType: "agent_response" });
    const skipped = [
      makeMessage({ content: "  " }),
      makeMessage({ messageType: "system", content: "x" }),
      makeMessage({ content: "gone", deletedAt: "2024-05-01T09:00:00Z" }),
    ];
    expect(missionFallbackEvents([user, ...skipped, agent])).toEqual([
      {
        type: "message",
        seq: "mirror-u1",
        message: "Lance l'analyse",
        role: "user",
        at: user.createdAt,
        by: "Camille",
      },
      {
        type: "message",
        seq: "mirror-a1",
        message: "C'est parti",
        role: "assistant",
        at: agent.createdAt,
      },
    ]);
  });
});

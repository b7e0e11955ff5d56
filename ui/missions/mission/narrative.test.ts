import { describe, expect, it } from "vitest";
import type { Message } from "../../api/types";
import type { MissionEvent } from "../controller/missionEvents";
import { durationText, fileSizeText, nowLabel, subagents } from "./flightData";
import { buildNarrative, chooseNarrative, fallbackEvents, parseTags } from "./narrative";

const agent = (message: string, extra: Partial<MissionEvent> = {}): MissionEvent => ({
  type: "message",
  role: "assistant",
  message,
  run_id: "r1",
  ...extra,
});

describe("narrative", () => {
  it("cuts the reply and copy tags out of an agent message; an email of the run replaces the prepared reply", () => {
    const message = agent("Voici le bail<reponse>Bonjour</reponse><copie>Marie; Paul</copie>");
    expect(buildNarrative([message]).map((e) => [e.kind, e.body, e.copies, e.part])).toEqual([
      ["message", "Voici le bail", ["Marie", "Paul"], 0],
      ["prepared_reply", "Bonjour", ["Marie", "Paul"], 1],
    ]);
    const email: MissionEvent = {
      type: "email",
      message: "Bonjour",
      to: "client@exemple.fr",
      run_id: "r1",
    };
    expect(buildNarrative([message, email]).map((e) => [e.kind, e.body, e.recipient])).toEqual([
      ["message", "Voici le bail", undefined],
      ["email_delivery", "Bonjour", "client@exemple.fr"],
    ]);
  });

  it("keeps the report's structure: the reply and the copy never run together", () => {
    const result: MissionEvent = {
      type: "result",
      run_id: "r1",
      message:
        "## Synthèse\n\nFait. <reponse>Bonjour,\n\nBien cordialement</reponse><copie>direction@exemple.fr</copie>",
    };
    const entries = buildNarrative([result]);
    expect(entries[0].body).toBe("## Synthèse\n\nFait.");
    expect(entries[1]).toMatchObject({
      kind: "prepared_reply",
      body: "Bonjour,\n\nBien cordialement",
      copies: ["direction@exemple.fr"],
    });
    expect(parseTags("a<REPONSE>x</REPONSE>b").summary).toBe("a\nb");
  });

  it("numbers the replies of a message made only of tags from 0, and leaves a human's tags alone", () => {
    const only = buildNarrative([agent("<reponse>Un</reponse><reponse>Deux</reponse>")]);
    expect(only.map((e) => [e.kind, e.part])).toEqual([
      ["prepared_reply", 0],
      ["prepared_reply", 1],
    ]);
    const human = buildNarrative([
      { type: "message", role: "user", message: "<reponse>x</reponse>" },
    ]);
    expect(human.map((e) => [e.kind, e.body])).toEqual([["message", "<reponse>x</reponse>"]]);
  });

  it("shows only the result when the agent said the same just before", () => {
    const entries = buildNarrative([
      agent("Fini.\r\n"),
      { type: "result", message: " Fini.", run_id: "r1" },
    ]);
    expect(entries.map((e) => e.kind)).toEqual(["result"]);
  });

  it("falls back to the channel's messages, and strips the sender prefix of actor-id authors", () => {
    const messages = [
      {
        id: "m1",
        content: "Bonjour",
        messageType: "agent_response",
        createdAt: "2026-01-01T10:00:00Z",
        senderName: "Aria",
      },
      {
        id: "m2",
        content: "Salut",
        messageType: "user",
        createdAt: "2026-01-01T10:01:00Z",
        senderName: "Marie",
      },
      {
        id: "m3",
        content: "x",
        messageType: "system",
        createdAt: "2026-01-01T10:02:00Z",
        senderName: "S",
      },
    ] as unknown as Message[];
    const fallback = fallbackEvents(messages);
    expect(chooseNarrative([], fallback).map((e) => e.body)).toEqual(["Bonjour", "Salut"]);
    const id = "0d9c7f1e-1b2c-4d5e-8f90-123456789abc";
    const own = chooseNarrative(
      [{ type: "message", by: id, message: "[De : Marie] Salut" }],
      fallback,
    );
    expect(own[0].body).toBe("Salut");
    expect(own[0].event.by).toBe("Marie");
    expect(own[0].event.at).toBe("2026-01-01T10:01:00Z");
  });
});

describe("narrative rebuilt as live events arrive", () => {
  it("hands back the same entry objects for the events already shown, so their rows stay as they are", () => {
    const events: MissionEvent[] = [
      agent("Premier point<reponse>Bonjour</reponse>", { seq: 1 }),
      { type: "message", role: "user", by: "Camille", message: "Merci", seq: 2, run_id: "r1" },
      { type: "tool", seq: 3, run_id: "r1" },
    ];
    const fallback = fallbackEvents([
      {
        id: "m1",
        content: "Merci",
        messageType: "text",
        senderName: "Camille Martin",
        createdAt: "2026-12-15T09:00:00Z",
      } as Message,
    ]);
    const before = chooseNarrative(events, fallback);
    const after = chooseNarrative([...events, agent("Deuxième point", { seq: 4 })], [...fallback]);
    expect(after).toHaveLength(before.length + 1);
    before.forEach((entry, i) => expect(after[i]).toBe(entry));
    const answer = after.find((e) => e.event.role === "user");
    expect(answer?.event.at).toBe("2026-12-15T09:00:00Z");
  });

  it("takes back a prepared reply when the email that delivers it arrives later, and a message the result repeats", () => {
    const message = agent("Rapport prêt<reponse>Bonjour</reponse>", { seq: 1 });
    const first = buildNarrative([message]);
    expect(first.map((e) => e.kind)).toEqual(["message", "prepared_reply"]);
    const email: MissionEvent = { type: "email", message: "Bonjour", run_id: "r1", seq: 2 };
    const delivered = buildNarrative([message, email]);
    expect(delivered.map((e) => e.kind)).toEqual(["message", "email_delivery"]);
    expect(delivered[0]).toBe(first[0]);

    const said = agent("Terminé.", { seq: 3 });
    const result: MissionEvent = { type: "result", message: "Terminé.", run_id: "r1", seq: 4 };
    expect(buildNarrative([said]).map((e) => e.kind)).toEqual(["message"]);
    expect(buildNarrative([said, result]).map((e) => e.kind)).toEqual(["result"]);
  });
});

describe("flight panel figures", () => {
  it.each([
    [59_499, "59 s"],
    [59_500, "1 min"],
    [3_600_000, "1 h"],
    [3_660_000, "1 h 1 min"],
    [undefined, "—"],
  ])("%s ms reads %s", (ms, text) => {
    expect(durationText(ms)).toBe(text);
  });

  it.each([
    [1023, "1023 o"],
    [1536, "2 Ko"],
    [1_572_864, "1.5 Mo"],
  ])("%i bytes read %s", (bytes, text) => {
    expect(fileSizeText(bytes)).toBe(text);
  });

  it("labels what is happening from the newest tool, thinking or sub-agent, skipping results", () => {
    const events: MissionEvent[] = [
      { type: "thinking", message: "…" },
      { type: "tool", title: "Recherche web" },
      { type: "tool_result", tool_use_id: "t" },
    ];
    expect(nowLabel(events, true)).toBe("Recherche web");
    expect(nowLabel(events, false)).toBeNull();
    expect(nowLabel([{ type: "subagent" }], true)).toBe("Sous-agent");
  });

  it("summarises sub-agents with their actions and outcome", () => {
    const events: MissionEvent[] = [
      { type: "subagent", tool_use_id: "s1", subagent_type: "recherche", description: "Vérifier" },
      { type: "tool", parent_tool_use_id: "s1" },
      { type: "tool", parent_tool_use_id: "s1" },
      { type: "tool_result", tool_use_id: "s1", is_error: false },
    ];
    expect(subagents(events)).toEqual([
      { id: "s1", description: "Vérifier", type: "recherche", status: "done", activity: 2 },
    ]);
  });
});

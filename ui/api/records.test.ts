import { describe, expect, it } from "vitest";
import type { MessageMetadata } from "./types";
import {
  AVATAR_PALETTE,
  agentSummary,
  avatarColorFor,
  isAgentActor,
  isAgentSender,
  isFavoriteChannel,
  isHiddenFromUser,
  missionStatusOf,
  notificationPreferenceOf,
  profileDisplayName,
  resolveServerUrl,
  settingsChangeBody,
  showsAgentBadge,
} from "./records";

describe("resolveServerUrl", () => {
  it.each([
    [
      "joins a rooted path to a base ending in / with one slash",
      "/up/a.png",
      "https://h.example/",
      "https://h.example/up/a.png",
    ],
    [
      "joins a bare path with one slash",
      "up/a.png",
      "https://h.example",
      "https://h.example/up/a.png",
    ],
    [
      "leaves an absolute http address alone",
      "http://cdn/x.png",
      "https://h.example",
      "http://cdn/x.png",
    ],
    [
      "leaves an absolute https address alone",
      "https://cdn/x.png",
      "https://h.example",
      "https://cdn/x.png",
    ],
    [
      "leaves a data address alone",
      "data:image/png;base64,AA",
      "https://h.example",
      "data:image/png;base64,AA",
    ],
    [
      "leaves a blob address alone",
      "blob:app://localhost/1234",
      "https://h.example",
      "blob:app://localhost/1234",
    ],
    ["leaves everything alone without a base URL", "/up/a.png", "", "/up/a.png"],
    ["keeps an empty address empty", "", "https://h.example", ""],
  ])("%s", (_name, url, base, expected) => {
    expect(resolveServerUrl(url, base)).toBe(expected);
  });

  it("treats a missing address as empty", () => {
    expect(resolveServerUrl(undefined, "https://h.example")).toBe("");
  });
});

describe("avatarColorFor", () => {
  it("gives the first colour to an empty seed", () => {
    expect(avatarColorFor("")).toBe("#2563EB");
    expect(avatarColorFor(undefined)).toBe("#2563EB");
  });

  it("hashes UTF-16 units with a wrapping 31 multiplier", () => {
    // "a" → 97 → 97 % 10 = 7; "ab" → 97*31+98 = 3105 → 5.
    expect(avatarColorFor("a")).toBe(AVATAR_PALETTE[7]);
    expect(avatarColorFor("ab")).toBe(AVATAR_PALETTE[5]);
  });

  it("wraps at 32 bits instead of losing precision on long seeds", () => {
    const seed = "0b6f3f1e-8d7c-4c1a-9f55-1234567890ab";
    let h = 0n;
    for (const unit of seed.split("").map((c) => BigInt(c.charCodeAt(0)))) {
      h = (h * 31n + unit) % 2n ** 32n;
    }
    expect(avatarColorFor(seed)).toBe(AVATAR_PALETTE[Number(h % 10n)]);
    expect(avatarColorFor(seed)).toBe(avatarColorFor(seed));
  });
});

describe("agent rules", () => {
  it.each([
    ["a User without actorType is a person", { type: "User" }, false],
    ["an Agents::Agent without actorType is an agent", { type: "Agents::Agent" }, true],
    ["actorType bot wins over a User class", { type: "User", actorType: "bot" }, true],
    [
      "a non-bot actorType wins over an agent class",
      { type: "Agents::Agent", actorType: "human" },
      false,
    ],
    ["the class comparison ignores case", { type: "USER" }, false],
    ["no information at all is a person", {}, false],
  ])("actor: %s", (_name, actor, expected) => {
    expect(isAgentActor(actor)).toBe(expected);
  });

  it.each([
    [
      "senderActorType bot",
      { senderActorType: "bot", senderType: "User", messageType: "text" },
      true,
    ],
    [
      "senderActorType of a person wins",
      { senderActorType: "human", senderType: "Agents::Agent", messageType: "agent_response" },
      false,
    ],
    [
      "an agent_response without actor type",
      { senderType: "User", messageType: "agent_response" },
      true,
    ],
    [
      "an agent class without actor type",
      { senderType: "Agents::Agent", messageType: "text" },
      true,
    ],
    ["a User text message", { senderType: "User", messageType: "text" }, false],
  ])("sender: %s", (_name, message, expected) => {
    expect(isAgentSender(message)).toBe(expected);
  });

  it("badges a non-User class or a registered agent id, case-sensitively", () => {
    const registered = new Set(["a1"]);
    expect(showsAgentBadge("Agents::Agent", "x", registered)).toBe(true);
    expect(showsAgentBadge("user", "x", registered)).toBe(true);
    expect(showsAgentBadge("User", "x", registered)).toBe(false);
    expect(showsAgentBadge(undefined, "a1", registered)).toBe(true);
    expect(showsAgentBadge(undefined, "x", registered)).toBe(false);
  });
});

describe("record fallbacks", () => {
  it("names a profile by display name, else e-mail, else Utilisateur", () => {
    expect(profileDisplayName({ displayName: "Ada", email: "a@x" })).toBe("Ada");
    expect(profileDisplayName({ displayName: "", email: "a@x" })).toBe("a@x");
    expect(profileDisplayName({ displayName: null, email: null })).toBe("Utilisateur");
  });

  it("reads channel defaults: all messages, not favourite", () => {
    expect(notificationPreferenceOf({})).toBe("all_messages");
    expect(notificationPreferenceOf({ notificationPreference: "muted" })).toBe("muted");
    expect(isFavoriteChannel({})).toBe(false);
    expect(isFavoriteChannel({ isFavorite: true })).toBe(true);
  });

  it("reads the mission status in either spelling, camelCase first", () => {
    expect(missionStatusOf({ mission_id: "m", synapse_status: "running" })).toBe("running");
    expect(
      missionStatusOf({ mission_id: "m", synapse_status: "running", synapseStatus: "done" }),
    ).toBe("done");
  });

  it("hides a message addressed to another known user only", () => {
    const to = (metadata: MessageMetadata) => ({ metadata });
    expect(isHiddenFromUser(to({ visible_to: "u2" }), "u1")).toBe(true);
    expect(isHiddenFromUser(to({ visibleTo: "u2", visible_to: "u1" }), "u1")).toBe(true);
    expect(isHiddenFromUser(to({ visibleTo: "u1" }), "u1")).toBe(false);
    expect(isHiddenFromUser(to({ visibleTo: "u2" }), undefined)).toBe(false);
    expect(isHiddenFromUser(to({}), "u1")).toBe(false);
  });

  it("summarises an agent by the first present text in the set order", () => {
    expect(agentSummary({ id: "a", displayName: "A", bio: "b", description: "d" })).toBe("d");
    expect(
      agentSummary({ id: "a", displayName: "A", headline: "h", presentation: { headline: "ph" } }),
    ).toBe("ph");
    expect(agentSummary({ id: "a", displayName: "A", presentation: { bio: "pb" }, bio: "b" })).toBe(
      "pb",
    );
    expect(agentSummary({ id: "a", displayName: "A" })).toBeUndefined();
  });

  it("sends settings changes in snake_case", () => {
    expect(settingsChangeBody({ mentionsBypassDnd: true, emailDigestInterval: 30 })).toEqual({
      mentions_bypass_dnd: true,
      email_digest_interval: 30,
    });
  });
});

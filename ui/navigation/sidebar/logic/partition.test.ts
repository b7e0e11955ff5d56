import { describe, expect, it } from "vitest";
import { at, makeChannel } from "../../../state/testing/fixtures";
import type { Channel } from "../../../api/types";
import { directConversations, keepUnchangedParts, partitionChannels } from "./partition";
import { byRecency, recencyKey } from "./recency";

const names = (channels: readonly Channel[]) => channels.map((channel) => channel.name);

describe("partition of the channel list", () => {
  it("lists a favourite both under favourites and in its own section, a hidden one only as hidden", () => {
    const general = makeChannel({ name: "general", isFavorite: true });
    const secret = makeChannel({ name: "secret", isFavorite: true, hidden: true });
    const random = makeChannel({ name: "random" });
    const parts = partitionChannels([general, secret, random]);

    expect(names(parts.favorites)).toEqual(["general"]);
    expect(names(parts.channels)).toEqual(["general", "random"]);
    expect(names(parts.hidden)).toEqual(["secret"]);
    expect(names(parts.visible)).toEqual(["general", "random"]);
  });

  it("splits unfiled channels by type, keeping store order except for direct conversations", () => {
    const list = [
      makeChannel({ name: "ops", channelType: "private" }),
      makeChannel({ name: "old dm", channelType: "direct", lastMessageAt: at(1) }),
      makeChannel({ name: "roadmap", channelType: "project" }),
      makeChannel({ name: "crawl", channelType: "mission" }),
      makeChannel({ name: "new dm", channelType: "direct", lastMessageAt: at(9) }),
      makeChannel({ name: "launch", channelType: "project" }),
      makeChannel({ name: "general" }),
    ];
    const parts = partitionChannels(list);

    expect(names(parts.channels)).toEqual(["ops", "general"]);
    expect(names(parts.directs)).toEqual(["new dm", "old dm"]);
    expect(names(parts.projects)).toEqual(["roadmap", "launch"]);
    expect(names(parts.missions)).toEqual(["crawl"]);
  });

  it("builds custom sections from visible channels only, sorted by name, members by recency", () => {
    const list = [
      makeChannel({ name: "z-old", section: "Zeta", lastMessageAt: at(1) }),
      makeChannel({ name: "design", section: "Équipe", createdAt: at(5) }),
      makeChannel({ name: "z-new", section: "Zeta", channelType: "direct", lastMessageAt: at(8) }),
      makeChannel({ name: "gone", section: "Archive", hidden: true }),
      makeChannel({ name: "plain", section: "" }),
    ];
    const parts = partitionChannels(list);

    expect(parts.customSections.map((section) => section.name)).toEqual(["Équipe", "Zeta"]);
    expect(names(parts.customSections[1].channels)).toEqual(["z-new", "z-old"]);
    // Filed channels leave their type section; an empty section name files nothing.
    expect(names(parts.directs)).toEqual([]);
    expect(names(parts.channels)).toEqual(["plain"]);
  });

  it("lists every visible direct conversation for the direct-messages view, filed or not", () => {
    const list = [
      makeChannel({ name: "a", channelType: "direct", lastMessageAt: at(1) }),
      makeChannel({ name: "b", channelType: "direct", section: "Clients", lastMessageAt: at(5) }),
      makeChannel({ name: "c", channelType: "direct", hidden: true, lastMessageAt: at(9) }),
      makeChannel({ name: "d" }),
    ];
    expect(names(directConversations(list))).toEqual(["b", "a"]);
  });
});

describe("recency", () => {
  it.each([
    ["the last message", { lastMessageAt: at(3), createdAt: at(1) }, at(3)],
    ["the creation without messages", { createdAt: at(1) }, at(1)],
    ["nothing without dates", {}, ""],
  ])("judges a channel by %s", (_case, dates, key) => {
    expect(recencyKey(dates)).toBe(key);
  });

  it("puts the most recent first and undated channels last", () => {
    const list = [{ createdAt: null }, { lastMessageAt: at(1) }, { createdAt: at(7) }];
    expect(list.slice().sort(byRecency)).toEqual([
      { createdAt: at(7) },
      { lastMessageAt: at(1) },
      { createdAt: null },
    ]);
  });
});

describe("parts kept across a change of the channel list", () => {
  const list = [
    makeChannel({ name: "general" }),
    makeChannel({ name: "acme", section: "Clients", lastMessageAt: at(1) }),
    makeChannel({ name: "globex", section: "Clients", lastMessageAt: at(2) }),
    makeChannel({ name: "intern", section: "Equipe" }),
    makeChannel({ name: "crawl", channelType: "mission" }),
    makeChannel({ name: "dm", channelType: "direct" }),
  ];
  const before = partitionChannels(list);
  const changed = (index: number, change: Partial<Channel>) =>
    keepUnchangedParts(
      before,
      partitionChannels(
        list.map((channel, at) => (at === index ? { ...channel, ...change } : channel)),
      ),
    );

  it("keeps every list that holds the same records, and replaces those holding the changed one", () => {
    const after = changed(0, { lastMessagePreview: "bonjour" });
    expect(after.channels).not.toBe(before.channels);
    expect(after.visible).not.toBe(before.visible);
    expect(names(after.channels)).toEqual(["general"]);
    expect(after.channels[0].lastMessagePreview).toBe("bonjour");
    for (const key of [
      "missions",
      "directs",
      "projects",
      "favorites",
      "hidden",
      "customSections",
    ] as const) {
      expect(after[key], key).toBe(before[key]);
    }
  });

  it("replaces a custom section whose record changed or moved and keeps the others", () => {
    const after = changed(1, { lastMessageAt: at(5) });
    expect(after.customSections).not.toBe(before.customSections);
    expect(after.customSections.map((section) => section.name)).toEqual(["Clients", "Equipe"]);
    expect(names(after.customSections[0].channels)).toEqual(["acme", "globex"]);
    expect(after.customSections[1]).toBe(before.customSections[1]);
    expect(after.missions).toBe(before.missions);
  });

  it("takes the new lists when there is nothing before, or when a channel is added", () => {
    const fresh = partitionChannels(list);
    expect(keepUnchangedParts(null, fresh)).toBe(fresh);
    const grown = keepUnchangedParts(
      before,
      partitionChannels([...list, makeChannel({ name: "beta", channelType: "mission" })]),
    );
    expect(names(grown.missions)).toEqual(["crawl", "beta"]);
    expect(grown.channels).toBe(before.channels);
  });
});

import { describe, expect, it } from "vitest";
import type { Member } from "../api/types";
import { createAuthStore } from "./authStore";
import { groupMembers } from "./groupMembers";
import { createProjectActivityStore } from "./projectActivityStore";

describe("AuthStore", () => {
  it("keeps the instance URL on logout so sign-in can offer the same server again", () => {
    const store = createAuthStore();
    const state = () => store.getState();
    expect(state().isAuthenticated()).toBe(false);
    state().setInstanceUrl("https://team.example.test");
    state().setTokens("access", "refresh");
    state().setUser({ id: "u1", displayName: "Ann" });
    expect(state().isAuthenticated()).toBe(true);
    state().logout();
    expect(state()).toMatchObject({
      user: null,
      accessToken: null,
      refreshToken: null,
      instanceUrl: "https://team.example.test",
    });
    state().setTokens("", null);
    expect(state().isAuthenticated()).toBe(false);
  });
});

describe("ProjectActivityStore", () => {
  const project = (id: string) => ({ id, label: id, status: "running" });
  const ticket = (id: string) => ({ id, title: id, status: "open" });

  it("leaves the previous project's tickets when a channel gets a new project", () => {
    const store = createProjectActivityStore();
    store.getState().setActivity("c1", project("p1"), [ticket("t1")]);
    store.getState().setActivity("c1", project("p2"), [ticket("t2")]);
    expect(store.getState().projects.c1.id).toBe("p2");
    expect(Object.keys(store.getState().tickets)).toEqual(["p1", "p2"]);

    store.getState().toggleExpanded("c1");
    store.getState().clearActivity("c1");
    expect(store.getState()).toMatchObject({
      projects: {},
      tickets: { p1: [ticket("t1")] },
      expandedChannels: {},
    });
  });

  it("unfolds on the first toggle, and clearing a channel without a project removes only its flag", () => {
    const store = createProjectActivityStore();
    store.getState().setActivity("c2", project("p9"), []);
    store.getState().toggleExpanded("c1");
    expect(store.getState().expandedChannels).toEqual({ c1: true });
    store.getState().toggleExpanded("c1");
    expect(store.getState().expandedChannels).toEqual({ c1: false });
    store.getState().clearActivity("c1");
    expect(store.getState()).toMatchObject({
      expandedChannels: {},
      projects: { c2: project("p9") },
    });
  });
});

describe("groupMembers", () => {
  const members: Member[] = [
    { id: "p-online", name: "Ann", type: "User" },
    { id: "bot", name: "Scout", type: "Agents::Agent" },
    { id: "p-off", name: "Bea", type: "User" },
    { id: "p-flag", name: "Cy", type: "User", online: true },
    { id: "helper", name: "Helper", actorType: "bot", type: "User" },
    { id: "p-person", name: "Dee", actorType: "human", type: "Agents::Agent" },
  ];

  it("sorts members into people online, agents and people offline, in input order", () => {
    const groups = groupMembers(members, new Set(["p-online"]));
    const names = (list: Member[]) => list.map((member) => member.id);
    expect(names(groups.all)).toEqual(members.map((member) => member.id));
    expect(names(groups.online)).toEqual(["p-online", "p-flag"]);
    expect(names(groups.agents)).toEqual(["bot", "helper"]);
    expect(names(groups.offline)).toEqual(["p-off", "p-person"]);
    expect(groups.all.find((member) => member.id === "bot")).toMatchObject({
      isAgent: true,
      online: true,
    });
  });
});

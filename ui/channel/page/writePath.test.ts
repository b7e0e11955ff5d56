import { describe, expect, it, vi } from "vitest";
import type { Message } from "../../api/types";
import { createChannelStore } from "../../state/channelStore";
import { createProjectActivityStore } from "../../state/projectActivityStore";
import { at, makeMessage, USER_ID } from "../../state/testing/fixtures";
import * as write from "./writePath";

// A hand-driven server: each call waits until the test answers or refuses it, so the order of
// the POST answer and the live event can be chosen.
function controlledApi() {
  const calls: Array<{ name: string; args: unknown[]; resolve(v: unknown): void; reject(): void }> =
    [];
  const call =
    (name: string) =>
    (...args: unknown[]) =>
      new Promise((resolve, reject) =>
        calls.push({ name, args, resolve, reject: () => reject(new Error("refused")) }),
      );
  const api = Object.fromEntries(
    [
      "messages",
      "sendMessage",
      "updateMessage",
      "deleteMessage",
      "addReaction",
      "removeReaction",
      "pinMessage",
      "unpinMessage",
      "messageInteraction",
      "updateMembership",
      "toggleFavorite",
      "leave",
      "activeProject",
    ].map((name) => [name, call(name)]),
  ) as unknown as write.WritePathApi;
  const last = (name: string) => {
    const found = calls.filter((c) => c.name === name).at(-1);
    if (!found) throw new Error(`no ${name} call`);
    return found;
  };
  return { api, calls, last };
}

const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
const ME: write.Sender = { id: USER_ID, name: "Camille Martin" };

function setup() {
  const channels = createChannelStore();
  const server = controlledApi();
  let ids = 0;
  const deps: write.WritePathDeps = {
    api: server.api,
    channels,
    now: () => Date.parse(at(30)),
    newClientId: () => `client-${(ids += 1)}`,
  };
  channels.getState().setMessages("c1", [makeMessage({ id: "m1", createdAt: at(1) })]);
  const list = () => channels.getState().messages.c1;
  return { channels, server, deps, list, ids: () => list().map((m) => m.id) };
}

const stored = (over: Partial<Message>) => makeMessage({ createdAt: at(30), ...over });

describe("sending", () => {
  it("shows a pending copy at once and replaces it by the server's answer", async () => {
    const { server, deps, list, ids } = setup();
    const sent = write.sendMessage(deps, "c1", ME, "Bonjour", ["a1"]);
    const copy = list()[1];
    expect(copy).toMatchObject({
      content: "Bonjour",
      sendStatus: "pending",
      clientId: "client-1",
      senderId: USER_ID,
      metadata: { pendingAttachmentIds: ["a1"] },
    });
    expect(copy.id).toMatch(/^temp-\d+$/);
    expect(server.last("sendMessage").args).toEqual([
      "c1",
      { content: "Bonjour", parentId: undefined, attachmentIds: ["a1"], clientId: "client-1" },
    ]);
    server.last("sendMessage").resolve(stored({ id: "s1", clientId: "client-1" }));
    expect(await sent).toBe(true);
    expect(ids()).toEqual(["m1", "s1"]);
  });

  it("keeps one row when the live copy arrives before the POST answer", async () => {
    const { channels, server, deps, ids } = setup();
    const sent = write.sendMessage(deps, "c1", ME, "Salut");
    const live = stored({ id: "s1", clientId: "client-1" });
    channels.getState().addMessage("c1", live);
    expect(ids()).toEqual(["m1", "s1"]);
    server.last("sendMessage").resolve({ ...live });
    await sent;
    expect(ids()).toEqual(["m1", "s1"]);
  });

  it("marks a refused send failed; retry sends the same text, attachments and client id once", async () => {
    const { server, deps, list, ids } = setup();
    const sent = write.sendMessage(deps, "c1", ME, "Rapport", ["a1", "a2"]);
    server.last("sendMessage").reject();
    expect(await sent).toBe(false);
    const failed = list()[1];
    expect(failed.sendStatus).toBe("failed");

    const retried = write.retrySend(deps, "c1", failed.id);
    expect(list()[1]).toMatchObject({ id: failed.id, sendStatus: "pending" });
    // A second retry while the first is pending does nothing.
    await write.retrySend(deps, "c1", failed.id);
    expect(server.calls.filter((c) => c.name === "sendMessage")).toHaveLength(2);
    expect(server.last("sendMessage").args[1]).toEqual({
      content: "Rapport",
      parentId: undefined,
      attachmentIds: ["a1", "a2"],
      clientId: "client-1",
    });
    server.last("sendMessage").resolve(stored({ id: "s9", clientId: "client-1" }));
    expect(await retried).toBe(true);
    expect(ids()).toEqual(["m1", "s9"]);
  });

  it("discards a failed copy outright and never a stored message", async () => {
    const { server, deps, list, ids } = setup();
    const sent = write.sendMessage(deps, "c1", ME, "Oups");
    server.last("sendMessage").reject();
    await sent;
    write.discardSend(deps, "c1", "m1");
    write.discardSend(deps, "c1", list()[1].id);
    expect(ids()).toEqual(["m1"]);
    expect(list()[0].deletedAt).toBeUndefined();
  });

  it("sends a thread reply with its parent id into the loaded replies", async () => {
    const { channels, server, deps } = setup();
    channels.getState().setThreadReplies("m1", []);
    const sent = write.sendReply(deps, "c1", "m1", ME, "Je regarde");
    expect(channels.getState().threadReplies.m1[0]).toMatchObject({
      parentId: "m1",
      sendStatus: "pending",
    });
    expect(server.last("sendMessage").args[1]).toMatchObject({ parentId: "m1" });
    server.last("sendMessage").resolve(stored({ id: "r1", parentId: "m1", clientId: "client-1" }));
    await sent;
    expect(channels.getState().threadReplies.m1.map((m) => m.id)).toEqual(["r1"]);
    expect(channels.getState().messages.c1.map((m) => m.id)).toEqual(["m1"]);
  });
});

describe("changing messages", () => {
  it("edits at once and, when refused, brings the server's text back by reloading", async () => {
    const { server, deps, list } = setup();
    const edited = write.editMessage(deps, "c1", "m1", "nouveau");
    expect(list()[0]).toMatchObject({ content: "nouveau", editedAt: at(30) });
    server.last("updateMessage").reject();
    await flush();
    server.last("messages").resolve({
      messages: [makeMessage({ id: "m1", content: "ancien", createdAt: at(1) })],
      hasMore: false,
    });
    expect(await edited).toBe(false);
    expect(list()[0].content).toBe("ancien");
  });

  it("flips a pin at once and back when refused, leaving later changes to other messages", async () => {
    const { channels, server, deps, list } = setup();
    const pinned = write.togglePin(deps, "c1", "m1", false);
    expect(list()[0].pinned).toBe(true);
    expect(server.last("pinMessage").args).toEqual(["c1", "m1"]);
    channels.getState().addMessage("c1", stored({ id: "live" }));
    server.last("pinMessage").reject();
    expect(await pinned).toBe(false);
    expect(list()[0].pinned).toBe(false);
    expect(list().map((m) => m.id)).toEqual(["m1", "live"]);
  });

  it("removes the reaction the user already gave, adds one otherwise, and leaves the store to the live event", async () => {
    const { channels, server, deps, list } = setup();
    channels
      .getState()
      .updateMessage("c1", "m1", { reactions: [{ emoji: "👍", count: 1, actorIds: [USER_ID] }] });
    const before = list()[0];
    void write.toggleReaction(deps, "c1", "m1", "👍", USER_ID);
    void write.toggleReaction(deps, "c1", "m1", "🎉", USER_ID);
    expect(server.calls.map((c) => [c.name, c.args[2]])).toEqual([
      ["removeReaction", "👍"],
      ["addReaction", "🎉"],
    ]);
    expect(list()[0]).toBe(before);
  });

  it("removes an answered prompt only once the server took the answer", async () => {
    const { server, deps, list } = setup();
    const refused = write.answerBlock(deps, "c1", "m1", { blockId: "b", actionId: "ok" });
    server.last("messageInteraction").reject();
    expect(await refused).toBe(false);
    expect(list()[0].deletedAt).toBeUndefined();

    const answered = write.answerBlock(deps, "c1", "m1", {
      blockId: "b",
      actionId: "submit",
      values: { nom: "Léa" },
    });
    expect(server.last("messageInteraction").args[2]).toEqual({
      blockId: "b",
      actionId: "submit",
      values: { nom: "Léa" },
    });
    server.last("messageInteraction").resolve(undefined);
    expect(await answered).toBe(true);
    expect(list()[0].deletedAt).toBeTruthy();
  });
});

describe("membership and project", () => {
  it.each([
    ["accepted", true, "muted"],
    ["refused", false, undefined],
  ])("notification preference %s reports %s", async (_, ok, stored) => {
    const { channels, server, deps } = setup();
    channels.getState().setChannels([{ id: "c1", name: "général", channelType: "public" }]);
    const changed = write.setNotificationPreference(deps, "c1", "muted");
    if (ok) server.last("updateMembership").resolve({ notificationPreference: "muted" });
    else server.last("updateMembership").reject();
    expect(await changed).toBe(ok);
    expect(channels.getState().channels[0].notificationPreference).toBe(stored);
  });

  it("sets the active project with its tickets, and clears it when the channel has none", async () => {
    const { server, deps } = setup();
    const projects = createProjectActivityStore();
    const project = { id: "p1", label: "Site", status: "in_progress" };
    const first = write.fetchActiveProject(deps, projects, "c1");
    server.last("activeProject").resolve({ project, tickets: null });
    await first;
    expect(projects.getState().projects.c1).toEqual(project);
    expect(projects.getState().tickets.p1).toEqual([]);
    const second = write.fetchActiveProject(deps, projects, "c1");
    server.last("activeProject").resolve({ project: null });
    await second;
    expect(projects.getState().projects.c1).toBeUndefined();
  });

  it("logs a failed project fetch with the page's tag", async () => {
    const { server, deps } = setup();
    const error = vi.fn();
    const fetched = write.fetchActiveProject(
      { ...deps, log: { error } },
      createProjectActivityStore(),
      "c1",
    );
    server.last("activeProject").reject();
    await fetched;
    expect(error).toHaveBeenCalledWith(
      "[ChannelPage] Failed to fetch active project:",
      expect.any(Error),
    );
  });
});

import { describe, expect, it } from "vitest";
import type { Message } from "../../api/types";
import { isAgentSender } from "../../api/records";
import { dayKindOf as dayLabelKind } from "../../common/dateTime";
import { createChannelStore } from "../../state/channelStore";
import {
  messageRows,
  NewcomerWatch,
  RowModel,
  rowsAddedBefore,
  type MessageRow,
} from "./messageRows";

function message(id: string, senderId: string, at: Date, extra: Partial<Message> = {}): Message {
  return {
    id,
    channelId: "c1",
    senderId,
    senderName: senderId,
    senderType: "User",
    content: `text ${id}`,
    messageType: "text",
    createdAt: at.toISOString(),
    threadRepliesCount: 0,
    reactions: [],
    attachments: [],
    ...extra,
  };
}

const local = (h: number, m: number, s = 0, day = 10) => new Date(2026, 5, day, h, m, s);

/** A compact picture of the rows: "day", "divider", "id" or "id~" for a grouped one. */
const shape = (rows: MessageRow[]) =>
  rows.map((row) =>
    row.kind === "message" ? `${row.message.id}${row.isGrouped ? "~" : ""}` : row.kind,
  );

describe("messageRows", () => {
  it.each([
    {
      name: "groups one sender's messages 4 min 59 s apart",
      messages: [message("a", "u1", local(10, 0)), message("b", "u1", local(10, 4, 59))],
      rows: ["day", "a", "b~"],
    },
    {
      name: "does not group messages exactly 5 min apart",
      messages: [message("a", "u1", local(10, 0)), message("b", "u1", local(10, 5))],
      rows: ["day", "a", "b"],
    },
    {
      name: "does not group different senders",
      messages: [message("a", "u1", local(10, 0)), message("b", "u2", local(10, 1))],
      rows: ["day", "a", "b"],
    },
    {
      name: "breaks a group at a system message",
      messages: [
        message("a", "u1", local(10, 0)),
        message("s", "u1", local(10, 1), { messageType: "system" }),
        message("b", "u1", local(10, 2)),
      ],
      rows: ["day", "a", "s", "b"],
    },
    {
      name: "shows a run of identical system lines once",
      messages: [
        message("s1", "sys", local(10, 0), { messageType: "system", content: "joined" }),
        message("s2", "sys", local(10, 1), { messageType: "system", content: "joined" }),
        message("s3", "sys", local(10, 2), { messageType: "system", content: "joined" }),
      ],
      rows: ["day", "s1"],
    },
    {
      name: "shows a repeated system line twice when another message stands between",
      messages: [
        message("s1", "sys", local(10, 0), { messageType: "system", content: "joined" }),
        message("a", "u1", local(10, 1)),
        message("s2", "sys", local(10, 2), { messageType: "system", content: "joined" }),
      ],
      rows: ["day", "s1", "a", "s2"],
    },
    {
      name: "puts a day separator across midnight without ending the group",
      messages: [message("a", "u1", local(23, 58, 0, 10)), message("b", "u1", local(0, 2, 0, 11))],
      rows: ["day", "a", "day", "b~"],
    },
  ])("$name", ({ messages, rows }) => {
    expect(shape(messageRows(messages, null))).toEqual(rows);
  });

  const three = [
    message("a", "u1", local(9, 0)),
    message("b", "u2", local(9, 1)),
    message("c", "u1", local(9, 2)),
  ];
  it.each([
    {
      name: "follows the last read message",
      lastRead: "a",
      rows: ["day", "a", "divider", "b", "c"],
    },
    {
      name: "is absent when the last read is the newest",
      lastRead: "c",
      rows: ["day", "a", "b", "c"],
    },
    {
      name: "stands at the top when older than the window",
      lastRead: "zz",
      rows: ["divider", "day", "a", "b", "c"],
    },
    { name: "is absent without a read position", lastRead: null, rows: ["day", "a", "b", "c"] },
  ])("new-messages divider $name", ({ lastRead, rows }) => {
    expect(shape(messageRows(three, lastRead))).toEqual(rows);
  });

  // The user's own messages are never new to them: the divider stands before the first
  // message of someone else after the read place, or nowhere.
  it.each([
    {
      name: "is absent when only the user's own messages follow the read place",
      messages: [message("a", "u1", local(9, 0)), message("b", "me", local(9, 1))],
      lastRead: "a",
      rows: ["day", "a", "b"],
    },
    {
      name: "follows the user's own messages right after the read place",
      messages: [
        message("a", "u1", local(9, 0)),
        message("b", "me", local(9, 1)),
        message("c", "u2", local(9, 2)),
        message("d", "me", local(9, 3)),
      ],
      lastRead: "a",
      rows: ["day", "a", "b", "divider", "c", "d"],
    },
    {
      name: "skips the user's own messages at the top when the read place is older than the window",
      messages: [message("b", "me", local(9, 1)), message("c", "u2", local(9, 2))],
      lastRead: "zz",
      rows: ["day", "b", "divider", "c"],
    },
  ])("new-messages divider $name", ({ messages, lastRead, rows }) => {
    expect(shape(messageRows(messages, lastRead, "me"))).toEqual(rows);
  });

  it("keys the optimistic row and its server copy alike", () => {
    const at = local(9, 0);
    const pending = message("temp-1", "me", at, { clientId: "k1", sendStatus: "pending" });
    const stored = message("m1", "me", at, { clientId: "k1" });
    const seeded = message("m0", "u2", at);
    const keys = (list: Message[]) => messageRows(list, null, "me").map((row) => row.key);
    expect(keys([seeded, stored])).toEqual(keys([seeded, pending]));
    expect(keys([seeded])).toEqual(["day-m0", "m0"]);
  });

  it("places no divider in an empty list", () => {
    expect(messageRows([], "zz")).toEqual([]);
  });
});

describe("rows of a burst", () => {
  it("marks a message written within 300 ms of the one before it, whoever wrote either", () => {
    const at = (ms: number) => new Date(local(10, 0).getTime() + ms);
    const rows = messageRows(
      [
        message("lone", "u1", at(0)),
        message("b1", "u2", at(5_000)),
        message("b2", "u3", at(5_020)),
        message("b3", "u2", at(5_319)),
        message("after", "u2", at(5_619)),
      ],
      null,
    );
    const close = rows.flatMap((row) =>
      row.kind === "message" ? [`${row.message.id}${row.followsClosely ? " close" : ""}`] : [],
    );
    expect(close).toEqual(["lone", "b1", "b2 close", "b3 close", "after"]);
  });
});

describe("day labels", () => {
  const now = new Date(2026, 5, 10, 12, 0);
  it.each([
    { date: new Date(2026, 5, 10, 0, 1), kind: "today" },
    { date: new Date(2026, 5, 9, 23, 59), kind: "yesterday" },
    { date: new Date(2026, 5, 8, 12, 0), kind: "date" },
  ])("$kind for $date", ({ date, kind }) => {
    expect(dayLabelKind(date, now)).toBe(kind);
  });

  it("names yesterday across a month boundary", () => {
    expect(dayLabelKind(new Date(2026, 4, 31, 20), new Date(2026, 5, 1, 8))).toBe("yesterday");
  });
});

describe("isAgentSender", () => {
  const base = message("a", "u1", local(9, 0));
  it.each([
    { change: { senderActorType: "bot" }, agent: true },
    { change: { senderActorType: "human", messageType: "agent_response" }, agent: false },
    { change: { messageType: "agent_response" }, agent: true },
    { change: { senderType: "Agent" }, agent: true },
    { change: { senderType: "USER" }, agent: false },
  ] as { change: Partial<Message>; agent: boolean }[])("$change → $agent", ({ change, agent }) => {
    expect(isAgentSender({ ...base, ...change })).toBe(agent);
  });
});

describe("newcomers while reading older history", () => {
  const held = [message("a", "u2", local(9, 0))];
  it.each([
    {
      name: "counts two messages from others",
      arrived: [message("b", "u2", local(9, 5)), message("c", "u3", local(9, 6))],
      count: 2,
    },
    {
      name: "ignores the user's own message",
      arrived: [message("b", "me", local(9, 5))],
      count: 0,
    },
    {
      name: "ignores an optimistic message",
      arrived: [message("temp-1", "u2", local(9, 5))],
      count: 0,
    },
    {
      name: "ignores an older page put at the top",
      arrived: [message("z", "u2", local(8, 0))],
      count: 0,
    },
  ])("$name", ({ arrived, count }) => {
    const watch = new NewcomerWatch(held, "me");
    expect(watch.advance([...held, ...arrived])).toBe(count);
  });

  it("counts each live message once as it arrives through the store", () => {
    const store = createChannelStore();
    store.getState().setMessages("c1", held);
    const watch = new NewcomerWatch(store.getState().messages.c1, "me");
    const counts: number[] = [];
    for (const arrived of [
      message("b", "u2", local(9, 5)),
      message("c", "me", local(9, 6)),
      message("d", "u3", local(9, 7)),
    ]) {
      store.getState().addMessage("c1", arrived);
      counts.push(watch.advance(store.getState().messages.c1));
    }
    // The same list again (a redraw for another reason) counts nothing.
    counts.push(watch.advance(store.getState().messages.c1));
    expect(counts).toEqual([1, 0, 1, 0]);
  });

  it("counts no older page put above a window of the user's own messages", () => {
    const store = createChannelStore();
    store.getState().setMessages("c1", [message("m1", "me", local(9, 0))]);
    const watch = new NewcomerWatch(store.getState().messages.c1, "me");
    store.getState().addMessage("c1", message("m2", "me", local(9, 5)));
    expect(watch.advance(store.getState().messages.c1)).toBe(0);
    store
      .getState()
      .prependMessages("c1", [message("o1", "u2", local(8, 0)), message("o2", "u3", local(8, 30))]);
    expect(watch.advance(store.getState().messages.c1)).toBe(0);
    // Another member's message that is really new still counts.
    store.getState().addMessage("c1", message("n1", "u2", local(9, 10)));
    expect(watch.advance(store.getState().messages.c1)).toBe(1);
  });
});

describe("rows kept up to date as the list changes", () => {
  type Change = (store: ReturnType<typeof createChannelStore>) => void;
  const add =
    (...args: Parameters<typeof message>): Change =>
    (store) =>
      store.getState().addMessage("c1", message(...args));
  const system = (id: string, at: Date, content = "Léa a rejoint le canal") =>
    add(id, "sys", at, { messageType: "system", content });
  const held = () => [
    message("a", "u1", local(23, 50, 0, 9)),
    message("b", "u2", local(23, 52, 0, 9)),
  ];

  it.each([
    {
      name: "live messages grouped, across midnight and from another sender",
      lastRead: null,
      changes: [
        add("c", "u2", local(23, 54, 0, 9)),
        add("d", "u2", local(0, 1, 0, 10)),
        add("e", "u1", local(0, 2, 0, 10)),
      ],
      live: true,
    },
    {
      name: "the divider appears once the read message is no longer the last",
      lastRead: "b",
      changes: [add("c", "u2", local(23, 54, 0, 9)), add("d", "u3", local(23, 55, 0, 9))],
      live: true,
    },
    {
      name: "the user's own messages after the read place bring no divider; another's then does",
      lastRead: "b",
      changes: [add("c", "me", local(23, 54, 0, 9)), add("d", "u3", local(23, 55, 0, 9))],
      live: true,
    },
    {
      name: "a repeated system line stays hidden, a different one shows",
      lastRead: null,
      changes: [
        system("s1", local(23, 53, 0, 9)),
        system("s2", local(23, 54, 0, 9)),
        system("s3", local(23, 55, 0, 9), "Léo est parti"),
      ],
      live: true,
    },
    {
      name: "reactions, an edit and a deletion replace one row each",
      lastRead: "a",
      changes: [
        (store) =>
          store
            .getState()
            .updateMessage("c1", "b", { reactions: [{ emoji: "👍", count: 1, actorIds: ["me"] }] }),
        (store) =>
          store.getState().updateMessage("c1", "a", {
            content: "modifié",
            editedAt: local(23, 59, 0, 9).toISOString(),
          }),
        (store) => store.getState().removeMessage("c1", "b"),
      ],
      live: true,
    },
    {
      name: "an older page is drawn by a rebuild",
      lastRead: null,
      changes: [
        (store) => store.getState().prependMessages("c1", [message("z", "u3", local(22, 0, 0, 9))]),
      ],
      live: false,
    },
    {
      name: "a message older than the newest is placed by a rebuild",
      lastRead: null,
      changes: [add("y", "u3", local(23, 51, 0, 9))],
      live: false,
    },
  ] as { name: string; lastRead: string | null; changes: Change[]; live: boolean }[])(
    "$name",
    ({ lastRead, changes, live }) => {
      const store = createChannelStore();
      store.getState().setMessages("c1", held());
      const model = new RowModel(lastRead, "me");
      model.sync(store.getState().messages.c1);
      for (const change of changes) {
        const rowsBefore = model.rows;
        change(store);
        const list = store.getState().messages.c1;
        expect(model.sync(list)).toBe(true);
        // Every step draws exactly what drawing the whole list draws.
        expect(model.rows).toEqual(messageRows(list, lastRead, "me"));
        expect(model.dividerIndex).toBe(model.rows.findIndex((row) => row.kind === "divider"));
        // A live change touches a few rows in place; it never rebuilds them all.
        expect(model.rows === rowsBefore).toBe(live);
      }
    },
  );

  it("rebuilds when it fell too far behind the list", () => {
    const store = createChannelStore();
    store.getState().setMessages("c1", held());
    const model = new RowModel(null);
    model.sync(store.getState().messages.c1);
    for (let i = 0; i < 100; i += 1) add(`n${i}`, "u1", local(23, 53, i, 9))(store);
    const list = store.getState().messages.c1;
    model.sync(list);
    expect(model.rows).toEqual(messageRows(list, null));
  });
});

describe("rows added before the first held one", () => {
  const held = [message("a", "u2", local(9, 0)), message("b", "u2", local(9, 10))];
  const before = messageRows(held, null);
  it.each([
    {
      name: "an older page of the same day: its rows, the day separator moving up",
      next: [message("x", "u3", local(8, 0)), message("y", "u3", local(8, 10)), ...held],
      added: 2,
    },
    {
      name: "an older page of the day before: its rows and its own separator",
      next: [message("x", "u3", local(8, 0, 0, 9)), ...held],
      added: 2,
    },
    {
      name: "a newer message appended",
      next: [...held, message("c", "u2", local(9, 20))],
      added: 0,
    },
    { name: "a replaced list without the old first message", next: [held[1]], added: 0 },
  ])("$name → $added", ({ next, added }) => {
    const after = messageRows(next, null);
    expect(rowsAddedBefore(before, after)).toBe(added);
    if (added > 0) {
      // The reader's row keeps its index once the first index moves down by `added`.
      const oldIndex = before.findIndex((row) => row.key === "a");
      expect(after[oldIndex + added].key).toBe("a");
    }
  });
});

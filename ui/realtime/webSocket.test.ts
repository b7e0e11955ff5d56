// The socket adapter over a real WebSocket: the page's WebSocket class (happy-dom's, which opens
// a real TCP connection) against a minimal cable endpoint on the loopback interface.

import { afterEach, describe, expect, it, vi } from "vitest";
import { CableConnection } from "./CableConnection";
import { webSocketFactory } from "./cableSocket";
import { startLoopbackCable, type LoopbackCable } from "./testing/loopbackCable";
import { silentLogger } from "./testing/silentLogger";

const ROOM = '{"channel":"Norvex::ChannelStreamChannel","channel_id":"c1"}';

let cable: LoopbackCable | undefined;
let connection: CableConnection | undefined;

afterEach(async () => {
  connection?.disconnect();
  await cable?.close();
});

describe("CableConnection over a real WebSocket", () => {
  it("subscribes, receives, survives the server dropping it and subscribes again", async () => {
    cable = await startLoopbackCable();
    connection = new CableConnection({
      socketFactory: webSocketFactory(),
      random: () => 0, // the shortest back-off: 500 ms
      logger: silentLogger(),
    });
    const received: unknown[] = [];
    const reestablished = vi.fn();
    const disconnected = vi.fn();
    connection.onReestablished(reestablished);
    connection.onDisconnect(disconnected);
    connection
      .subscribe("Norvex::ChannelStreamChannel", { channel_id: "c1" })
      .onReceived((message) => received.push(message));
    connection.connect(cable.url, "secret-token");

    await vi.waitFor(() => expect(connection?.getState()).toBe("connected"));
    await vi.waitFor(() => expect(cable?.commands).toHaveLength(2));
    cable.broadcast(ROOM, { type: "typing", userId: "u1" });
    await vi.waitFor(() => expect(received).toEqual([{ type: "typing", userId: "u1" }]));

    cable.dropAll();
    await vi.waitFor(() => expect(disconnected).toHaveBeenCalledOnce());
    await vi.waitFor(() => expect(reestablished).toHaveBeenCalledOnce(), { timeout: 5_000 });
    await vi.waitFor(() =>
      expect(cable?.commands.at(-1)).toEqual({ command: "subscribe", identifier: ROOM }),
    );
    expect(cable.connections).toEqual(["?token=secret-token", "?token=secret-token"]);

    cable.broadcast(ROOM, { type: "typing", userId: "u2" });
    await vi.waitFor(() => expect(received).toHaveLength(2));
  });
});

import { describe, expect, it, vi } from "vitest";
import type { CableState } from "./CableConnection";
import { subscribeSignedStream } from "./signedStream";
import { FakeSocketFactory } from "./testing/fakeSocket";
import { ManualClock } from "./testing/manualClock";
import { silentLogger } from "./testing/silentLogger";

// Fake sockets: see CableConnection.test.ts.
describe("subscribeSignedStream", () => {
  it("subscribes anonymously to the signed stream, passes its events on and stops on disconnect", () => {
    const sockets = new FakeSocketFactory();
    const events = vi.fn();
    const states: CableState[] = [];
    const handle = subscribeSignedStream({
      url: "wss://agents.example.test/cable",
      signedStreamName: "run-42--signature",
      onEvent: events,
      onStateChange: (state) => states.push(state),
      connection: {
        socketFactory: sockets.create,
        clock: new ManualClock(),
        logger: silentLogger(),
      },
    });
    const socket = sockets.latest();
    expect(socket.url).toBe("wss://agents.example.test/cable?token=");
    socket.welcome();
    const identifier = '{"channel":"$pubsub","signed_stream_name":"run-42--signature"}';
    expect(socket.frames()[0]).toEqual({ command: "subscribe", identifier });

    socket.receive({ identifier, message: { type: "step", seq: 1 } });
    expect(events).toHaveBeenCalledExactlyOnceWith({ type: "step", seq: 1 });

    handle.disconnect();
    expect(socket.frames().at(-1)).toEqual({ command: "unsubscribe", identifier });
    expect(socket.closedByClient).toBe(true);
    expect(states).toEqual(["connecting", "connected"]);
    handle.disconnect();
  });
});

// The rule on a real connection state machine; sockets are fakes because a server refusing the
// token on cue is what is under test (the dev-server run of the same path is end to end).

import { describe, expect, it, vi } from "vitest";
import { CableConnection } from "./CableConnection";
import { installCableAuthRecovery } from "./cableAuthRecovery";
import { FakeSocketFactory } from "./testing/fakeSocket";
import { ManualClock } from "./testing/manualClock";
import { silentLogger } from "./testing/silentLogger";

const URL = "ws://127.0.0.1:1/cable";
const quiet = { info: () => undefined, warn: () => undefined };
const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function setup(refreshAnswer: boolean | Error) {
  const sockets = new FakeSocketFactory();
  const transport = new CableConnection({
    socketFactory: sockets.create,
    clock: new ManualClock(),
    logger: silentLogger(),
  });
  let token = "expired";
  const refresh = vi.fn(async () => {
    if (refreshAnswer instanceof Error) throw refreshAnswer;
    if (refreshAnswer) token = "fresh";
    return refreshAnswer;
  });
  const onExpired = vi.fn();
  const stop = installCableAuthRecovery({
    transport,
    refresh,
    currentToken: () => token,
    onExpired,
    log: quiet,
  });
  transport.connect(URL, token);
  sockets.latest().accept();
  sockets.latest().welcome();
  const refuse = (reason = "unauthorized") =>
    sockets.latest().receive({ type: "disconnect", reason, reconnect: false });
  return { sockets, transport, refresh, onExpired, refuse, stop };
}

// Regression: after the cable refused an expired token nothing asked for a new one, and live
// events stopped silently until a window focus or a REST 401.
describe("cable refused with reason unauthorized", () => {
  it("refreshes the token and reconnects at once with the new one", async () => {
    const { sockets, transport, refresh, onExpired, refuse } = setup(true);
    refuse();
    expect(transport.getState()).toBe("disconnected");
    await flush();
    expect(refresh).toHaveBeenCalledOnce();
    expect(sockets.sockets.at(-1)?.url).toBe(`${URL}?token=fresh`);
    expect(transport.getState()).toBe("connecting");
    expect(onExpired).not.toHaveBeenCalled();
  });

  it.each([
    ["refused", false],
    ["unreachable", new Error("offline")],
  ])("signs out with the session-expired reason when the refresh is %s", async (_, answer) => {
    const { sockets, refresh, onExpired, refuse } = setup(answer);
    refuse();
    await flush();
    expect(refresh).toHaveBeenCalledOnce();
    expect(onExpired).toHaveBeenCalledOnce();
    expect(sockets.sockets).toHaveLength(1);
  });

  it("ignores other reasons, and stops acting once removed", async () => {
    const first = setup(true);
    first.refuse("server_restart");
    await flush();
    expect(first.refresh).not.toHaveBeenCalled();

    const second = setup(true);
    second.stop();
    second.refuse();
    await flush();
    expect(second.refresh).not.toHaveBeenCalled();
  });
});

// Sockets driven by hand, for tests of the connection's state machine: a real WebSocket cannot
// be made to go quiet, time out or be refused on cue against a controllable clock.

import type { CableSocket, SocketFactory, SocketHandlers } from "../cableSocket";

export class FakeSocket implements CableSocket {
  readonly sent: string[] = [];
  open = false;
  closedByClient = false;
  private handlers: SocketHandlers | null;

  constructor(
    readonly url: string,
    handlers: SocketHandlers,
  ) {
    this.handlers = handlers;
  }

  isOpen(): boolean {
    return this.open;
  }

  send(text: string): void {
    if (!this.open) throw new Error("send on a socket that is not open");
    this.sent.push(text);
  }

  close(): void {
    this.closedByClient = true;
    this.open = false;
    this.handlers = null;
  }

  /** The frames sent so far, decoded. */
  frames(): Array<Record<string, unknown>> {
    return this.sent.map((text) => JSON.parse(text) as Record<string, unknown>);
  }

  // --- what the server or the network does ---

  accept(): void {
    this.open = true;
    this.handlers?.onOpen();
  }

  receive(frame: unknown): void {
    this.handlers?.onMessage(JSON.stringify(frame));
  }

  receiveText(text: string): void {
    this.handlers?.onMessage(text);
  }

  /** Accepts the socket and greets it, as a server does for a valid token. */
  welcome(): void {
    this.accept();
    this.receive({ type: "welcome" });
  }

  drop(): void {
    this.open = false;
    const handlers = this.handlers;
    this.handlers = null;
    handlers?.onError(new Error("connection reset"));
    handlers?.onClose();
  }
}

export class FakeSocketFactory {
  readonly sockets: FakeSocket[] = [];

  readonly create: SocketFactory = (url, handlers) => {
    const socket = new FakeSocket(url, handlers);
    this.sockets.push(socket);
    return socket;
  };

  latest(): FakeSocket {
    const socket = this.sockets.at(-1);
    if (!socket) throw new Error("no socket was created");
    return socket;
  }
}

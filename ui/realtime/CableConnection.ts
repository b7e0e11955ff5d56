// The client side of the server's real-time channel: one WebSocket carrying any number of named
// subscriptions, kept alive by a monitor, re-opened with capped jittered back-off, and
// resubscribed after every reconnection.

import {
  addressForTrace,
  messageFrame,
  parseServerFrame,
  socketAddress,
  subscriptionIdentifier,
  type ClientFrame,
  type SubscriptionParams,
} from "./cableProtocol";
import type { CableSocket, SocketFactory } from "./cableSocket";
import { webSocketFactory } from "./cableSocket";
import {
  HANDSHAKE_LIMIT_MS,
  MONITOR_PERIOD_MS,
  STALE_LIMIT_MS,
  WELCOME_LIMIT_MS,
  reconnectWait,
} from "./cableTimings";
import { CableSubscription, type CableReceiver, type SubscriptionHost } from "./CableSubscription";
import {
  systemClock,
  systemRandom,
  type Clock,
  type RandomSource,
  type TimerHandle,
} from "./clock";

export type CableState = "idle" | "connecting" | "connected" | "reconnecting" | "disconnected";

export type MonitorVerdict = "stale-detected" | "welcome-timeout" | "connect-timeout";

export type GlobalMessageListener = (message: unknown, identifier: string) => void;

/** A "disconnect" frame: the server's reason and whether the connection will try again. */
export type ServerDisconnectListener = (reason: unknown, willReconnect: boolean) => void;

export interface CableLogger {
  trace(text: string, ...details: unknown[]): void;
  error(text: string, ...details: unknown[]): void;
}

export const consoleCableLogger: CableLogger = {
  trace: (text, ...details) => console.info(`[NORVEX-RT] ${text}`, ...details),
  error: (text, ...details) => console.error(`[NORVEX-RT] ${text}`, ...details),
};

export interface CableConnectionOptions {
  socketFactory?: SocketFactory;
  clock?: Clock;
  random?: RandomSource;
  logger?: CableLogger;
}

export class CableConnection implements SubscriptionHost {
  private url = "";
  private token = "";
  private state: CableState = "idle";

  private readonly subscriptions = new Map<string, Set<CableReceiver>>();
  private readonly subscriptionRefs = new Map<string, number>();
  private pendingCommands: ClientFrame[] = [];

  private reconnectAttempts = 0;
  private hasBeenConnected = false;
  private intentionalClose = false;
  private reconnectOnTokenChange = false;

  private createdAt = 0;
  private openedAt = 0;
  private lastFrameAt = 0;

  private socket: CableSocket | null = null;
  private reconnectTimer: TimerHandle | null = null;
  private monitorTimer: TimerHandle | null = null;

  private readonly stateListeners = new Set<(state: CableState) => void>();
  private readonly disconnectCallbacks: Array<() => void> = [];
  private readonly reconnectCallbacks: Array<() => void> = [];
  private readonly reestablishedCallbacks = new Set<() => void>();
  private readonly messageListeners = new Set<GlobalMessageListener>();
  private readonly confirmListeners = new Map<string, Set<() => void>>();
  private readonly serverDisconnectListeners = new Set<ServerDisconnectListener>();

  private readonly socketFactory: SocketFactory;
  private readonly clock: Clock;
  private readonly random: RandomSource;
  private readonly logger: CableLogger;

  constructor(options: CableConnectionOptions = {}) {
    this.socketFactory = options.socketFactory ?? webSocketFactory();
    this.clock = options.clock ?? systemClock;
    this.random = options.random ?? systemRandom;
    this.logger = options.logger ?? consoleCableLogger;
  }

  // --- owner operations ---

  /** Opens a fresh socket. Keeps the back-off count and every subscription. */
  connect(url: string, token: string): void {
    this.closeSocketAndTimers();
    this.intentionalClose = false;
    this.reconnectOnTokenChange = false;
    this.url = url;
    this.token = token;
    this.setState("connecting");
    this.openSocket();
  }

  /** Closes for good (until the next `connect`); subscriptions stay registered. */
  disconnect(): void {
    this.intentionalClose = true;
    this.reconnectOnTokenChange = false;
    this.pendingCommands = [];
    this.closeSocketAndTimers();
    this.setState("disconnected");
  }

  /** Keeps the token for the next socket; after a refused reconnection a new one reconnects at once. */
  updateToken(token: string): void {
    const changed = token !== this.token;
    this.token = token;
    if (!changed || token === "" || !this.reconnectOnTokenChange) return;
    if (this.intentionalClose || this.url === "") return;
    this.reconnectOnTokenChange = false;
    this.closeSocketAndTimers();
    this.setState("connecting");
    this.openSocket();
  }

  getState(): CableState {
    return this.state;
  }

  onStateChange(listener: (state: CableState) => void): () => void {
    this.stateListeners.add(listener);
    return () => this.stateListeners.delete(listener);
  }

  subscribe(channel: string, params: SubscriptionParams = {}): CableSubscription {
    const identifier = subscriptionIdentifier(channel, params);
    if (!this.subscriptions.has(identifier)) this.subscriptions.set(identifier, new Set());
    this.subscriptionRefs.set(identifier, (this.subscriptionRefs.get(identifier) ?? 0) + 1);
    this.send({ command: "subscribe", identifier });
    return new CableSubscription(this, identifier);
  }

  /** Called when an open socket is lost or the server refuses reconnection. */
  onDisconnect(callback: () => void): void {
    this.disconnectCallbacks.push(callback);
  }

  /** Called right after each scheduled reconnection attempt has started its socket. */
  onReconnect(callback: () => void): void {
    this.reconnectCallbacks.push(callback);
  }

  /** Called when the connection is proven alive again after having been alive before. */
  onReestablished(callback: () => void): () => void {
    this.reestablishedCallbacks.add(callback);
    return () => this.reestablishedCallbacks.delete(callback);
  }

  /**
   * Called when the server sends "disconnect" (after the connection has acted on it), e.g. with
   * reason "unauthorized" when the token expired; returns the removal.
   */
  onServerDisconnect(listener: ServerDisconnectListener): () => void {
    this.serverDisconnectListeners.add(listener);
    return () => this.serverDisconnectListeners.delete(listener);
  }

  onMessage(listener: GlobalMessageListener): void {
    this.messageListeners.add(listener);
  }

  offMessage(listener: GlobalMessageListener): void {
    this.messageListeners.delete(listener);
  }

  // --- SubscriptionHost, used by the handles ---

  addReceiver(identifier: string, receiver: CableReceiver): boolean {
    const receivers = this.subscriptions.get(identifier);
    // A rejected identifier was dropped: its handles receive nothing.
    if (!receivers) return false;
    receivers.add(receiver);
    return true;
  }

  removeReceiver(identifier: string, receiver: CableReceiver): void {
    this.subscriptions.get(identifier)?.delete(receiver);
  }

  release(identifier: string): void {
    const remaining = (this.subscriptionRefs.get(identifier) ?? 1) - 1;
    if (remaining > 0) {
      this.subscriptionRefs.set(identifier, remaining);
      return;
    }
    this.subscriptionRefs.delete(identifier);
    this.subscriptions.delete(identifier);
    // A subscribe still queued for it would otherwise reach the server on the next open and
    // leave a stream running that nobody listens to.
    this.pendingCommands = this.pendingCommands.filter(
      (frame) => !(frame.command === "subscribe" && frame.identifier === identifier),
    );
    this.send({ command: "unsubscribe", identifier });
  }

  perform(identifier: string, action: string, payload: Readonly<Record<string, unknown>>): void {
    this.send(messageFrame(identifier, action, payload));
  }

  onConfirmed(identifier: string, callback: () => void): () => void {
    let listeners = this.confirmListeners.get(identifier);
    if (!listeners) {
      listeners = new Set();
      this.confirmListeners.set(identifier, listeners);
    }
    const held = listeners;
    held.add(callback);
    return () => {
      held.delete(callback);
      if (held.size === 0 && this.confirmListeners.get(identifier) === held) {
        this.confirmListeners.delete(identifier);
      }
    };
  }

  // --- socket life ---

  private openSocket(): void {
    const now = this.clock.now();
    this.createdAt = now;
    this.openedAt = 0;
    this.lastFrameAt = now;
    this.startMonitor();
    this.logger.trace("opening socket", addressForTrace(this.url));
    try {
      this.socket = this.socketFactory(socketAddress(this.url, this.token), {
        onOpen: () => this.handleOpen(),
        onMessage: (text) => this.handleFrame(text),
        onClose: () => this.handleClose(),
        onError: (error) => this.logger.trace("socket error", error),
      });
    } catch (error) {
      // An address the platform refuses to open is treated like a network failure.
      this.logger.error("socket could not be created", error);
      this.socket = null;
      this.stopMonitor();
      this.setState("reconnecting");
      this.scheduleReconnect();
    }
  }

  private handleOpen(): void {
    this.openedAt = this.clock.now();
    for (const identifier of this.subscriptions.keys()) {
      this.write({ command: "subscribe", identifier });
    }
    const queued = this.pendingCommands;
    this.pendingCommands = [];
    for (const frame of queued) this.write(frame);
  }

  private handleFrame(text: string): void {
    this.lastFrameAt = this.clock.now();
    const frame = parseServerFrame(text);
    switch (frame.kind) {
      case "welcome":
        this.markConnected();
        return;
      case "ping":
        if (this.state === "connecting") this.markConnected();
        return;
      case "confirm":
        for (const callback of [...(this.confirmListeners.get(frame.identifier) ?? [])]) {
          this.guard(callback);
        }
        return;
      case "reject":
        this.logger.trace("subscription rejected", frame.identifier);
        this.subscriptions.delete(frame.identifier);
        this.subscriptionRefs.delete(frame.identifier);
        return;
      case "disconnect":
        this.logger.trace("server asked to disconnect", frame.reason);
        if (frame.reconnect === false) this.stopAfterRefusal();
        else this.forceReconnect();
        for (const listener of [...this.serverDisconnectListeners]) {
          this.guard(() => listener(frame.reason, frame.reconnect !== false));
        }
        return;
      case "data":
        this.deliver(frame.identifier, frame.message);
        return;
      case "ignored":
        this.logger.trace("frame ignored");
        return;
    }
  }

  private deliver(identifier: string, message: unknown): void {
    const receivers = this.subscriptions.get(identifier);
    if (receivers) {
      for (const receiver of [...receivers]) this.guard(() => receiver(message));
    }
    for (const listener of [...this.messageListeners]) {
      this.guard(() => listener(message, identifier));
    }
  }

  private markConnected(): void {
    this.reconnectAttempts = 0;
    this.reconnectOnTokenChange = false;
    const recovery = this.hasBeenConnected && this.state !== "connected";
    this.hasBeenConnected = true;
    this.setState("connected");
    if (recovery) {
      for (const callback of [...this.reestablishedCallbacks]) this.guard(callback);
    }
  }

  private handleClose(): void {
    const wasOpen = this.openedAt > 0;
    this.socket = null;
    if (this.intentionalClose) return;
    this.stopMonitor();
    // Only the loss of a socket that had opened is a disconnection; a failed attempt is not.
    if (wasOpen) this.callDisconnectCallbacks();
    this.setState("reconnecting");
    this.scheduleReconnect();
  }

  /** The server refused reconnection: wait for a new token or `connect`. */
  private stopAfterRefusal(): void {
    this.pendingCommands = [];
    this.reconnectOnTokenChange = true;
    this.closeSocketAndTimers();
    this.setState("disconnected");
    this.callDisconnectCallbacks();
  }

  private forceReconnect(): void {
    this.closeSocketSilently();
    this.stopMonitor();
    this.setState("reconnecting");
    this.scheduleReconnect();
  }

  private scheduleReconnect(): void {
    this.cancelReconnect();
    const wait = reconnectWait(this.reconnectAttempts, this.random);
    this.logger.trace(`reconnecting in ${wait} ms (attempt ${this.reconnectAttempts + 1})`);
    this.reconnectTimer = this.clock.setTimeout(() => {
      this.reconnectTimer = null;
      this.reconnectAttempts += 1;
      this.setState("connecting");
      this.openSocket();
      for (const callback of [...this.reconnectCallbacks]) this.guard(callback);
    }, wait);
  }

  // --- monitor ---

  private startMonitor(): void {
    this.stopMonitor();
    this.monitorTimer = this.clock.setInterval(() => this.checkLiveness(), MONITOR_PERIOD_MS);
  }

  private stopMonitor(): void {
    if (this.monitorTimer === null) return;
    this.clock.clearInterval(this.monitorTimer);
    this.monitorTimer = null;
  }

  private checkLiveness(): void {
    const verdict = this.monitorVerdict(this.clock.now());
    if (!verdict) return;
    this.logger.trace(verdict);
    this.forceReconnect();
  }

  private monitorVerdict(now: number): MonitorVerdict | null {
    if (this.state === "connected" && now - this.lastFrameAt > STALE_LIMIT_MS) {
      return "stale-detected";
    }
    if (this.state !== "connecting") return null;
    if (this.openedAt > 0) return now - this.openedAt > WELCOME_LIMIT_MS ? "welcome-timeout" : null;
    return now - this.createdAt > HANDSHAKE_LIMIT_MS ? "connect-timeout" : null;
  }

  // --- helpers ---

  private send(frame: ClientFrame): void {
    if (this.socket?.isOpen()) {
      this.write(frame);
    } else if (frame.command === "subscribe") {
      this.pendingCommands.push(frame);
    } else {
      this.logger.trace(`${frame.command} dropped: no open socket`);
    }
  }

  private write(frame: ClientFrame): void {
    this.socket?.send(JSON.stringify(frame));
  }

  private closeSocketSilently(): void {
    const socket = this.socket;
    this.socket = null;
    socket?.close();
  }

  private cancelReconnect(): void {
    if (this.reconnectTimer === null) return;
    this.clock.clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
  }

  private closeSocketAndTimers(): void {
    this.closeSocketSilently();
    this.stopMonitor();
    this.cancelReconnect();
  }

  private callDisconnectCallbacks(): void {
    for (const callback of [...this.disconnectCallbacks]) this.guard(callback);
  }

  private setState(next: CableState): void {
    if (next === this.state) return;
    this.state = next;
    this.logger.trace(`state ${next}`);
    for (const listener of [...this.stateListeners]) this.guard(() => listener(next));
  }

  /** A failing listener must not break the socket's handling nor the other listeners. */
  private guard(callback: () => void): void {
    try {
      callback();
    } catch (error) {
      this.logger.error("listener failed", error);
    }
  }
}

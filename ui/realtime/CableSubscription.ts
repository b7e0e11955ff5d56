// One local handle on a server subscription. Several handles may share an identifier; the
// connection keeps the count and sends "unsubscribe" only when the last handle lets go.

export type CableReceiver = (message: unknown) => void;

/** What a handle needs from its connection. */
export interface SubscriptionHost {
  addReceiver(identifier: string, receiver: CableReceiver): boolean;
  removeReceiver(identifier: string, receiver: CableReceiver): void;
  release(identifier: string): void;
  perform(identifier: string, action: string, payload: Readonly<Record<string, unknown>>): void;
  /** Adds a callback for the server's confirmations of the identifier; returns its removal. */
  onConfirmed(identifier: string, callback: () => void): () => void;
}

export class CableSubscription {
  private readonly receivers: CableReceiver[] = [];
  private readonly confirmations: Array<() => void> = [];
  private released = false;

  constructor(
    private readonly host: SubscriptionHost,
    readonly identifier: string,
  ) {}

  /** Sends an action; dropped when no socket is open (typing, presence, heartbeats). */
  perform(action: string, payload: Readonly<Record<string, unknown>> = {}): void {
    if (this.released) return;
    this.host.perform(this.identifier, action, payload);
  }

  onReceived(receiver: CableReceiver): void {
    if (this.released) return;
    if (this.host.addReceiver(this.identifier, receiver)) this.receivers.push(receiver);
  }

  /** Called each time the server confirms the subscription (after every (re)connection). */
  onConfirmed(callback: () => void): void {
    if (this.released) return;
    this.confirmations.push(this.host.onConfirmed(this.identifier, callback));
  }

  /** Effective once; later calls do nothing. */
  unsubscribe(): void {
    if (this.released) return;
    this.released = true;
    for (const receiver of this.receivers) this.host.removeReceiver(this.identifier, receiver);
    this.receivers.length = 0;
    for (const stop of this.confirmations) stop();
    this.confirmations.length = 0;
    this.host.release(this.identifier);
  }
}

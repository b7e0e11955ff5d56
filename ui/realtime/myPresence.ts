// The signed-in user's own presence: a second handle on the user stream that sends the user's
// choices and applies presence events. Local state changes even when the command is dropped.

import type { CableConnection } from "./CableConnection";
import { USER_STREAM_CHANNEL } from "./cableProtocol";
import type { CableSubscription } from "./CableSubscription";
import { isChannelEvent } from "./channelEvents";
import { applyPresenceEvent } from "./presenceEvents";
import type { PresenceStore } from "./presenceStore";

export class MyPresenceHandle {
  private readonly subscription: CableSubscription;

  constructor(
    transport: Pick<CableConnection, "subscribe">,
    private readonly presence: PresenceStore,
  ) {
    this.subscription = transport.subscribe(USER_STREAM_CHANNEL);
    this.subscription.onReceived((message) => {
      if (isChannelEvent(message)) applyPresenceEvent(this.presence.getState(), message);
    });
  }

  setAway(): void {
    this.subscription.perform("set_away");
    this.presence.getState().setMyStatus("away");
  }

  setAvailable(): void {
    this.subscription.perform("set_available");
    this.presence.getState().setMyStatus("online");
  }

  updateCustomStatus(emoji: string, text: string): void {
    this.subscription.perform("update_custom_status", { emoji, text });
    this.presence.getState().setMyCustomStatus(emoji, text);
  }

  clearCustomStatus(): void {
    this.subscription.perform("update_custom_status", { emoji: null, text: null });
    this.presence.getState().clearMyCustomStatus();
  }

  close(): void {
    this.subscription.unsubscribe();
  }
}

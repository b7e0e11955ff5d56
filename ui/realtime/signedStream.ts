// The live events of one mission run: a separate, anonymous connection subscribed to a stream
// whose name the server signed.

import { SIGNED_STREAM_CHANNEL } from "./cableProtocol";
import { CableConnection, type CableConnectionOptions, type CableState } from "./CableConnection";

export interface SignedStreamOptions {
  url: string;
  signedStreamName: string;
  onEvent: (message: unknown) => void;
  onStateChange?: (state: CableState) => void;
  /** Adapters for the connection (tests). */
  connection?: CableConnectionOptions;
}

export interface SignedStreamHandle {
  disconnect(): void;
}

export function subscribeSignedStream(options: SignedStreamOptions): SignedStreamHandle {
  const connection = new CableConnection(options.connection);
  const removeStateListener = options.onStateChange
    ? connection.onStateChange(options.onStateChange)
    : () => undefined;
  // No token: the signature in the stream name is the credential.
  connection.connect(options.url, "");
  const subscription = connection.subscribe(SIGNED_STREAM_CHANNEL, {
    signed_stream_name: options.signedStreamName,
  });
  subscription.onReceived(options.onEvent);
  return {
    disconnect() {
      try {
        subscription.unsubscribe();
      } catch {
        // The connection is going away regardless.
      }
      removeStateListener();
      connection.disconnect();
    },
  };
}

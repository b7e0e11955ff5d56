// The one door to WebSockets. The connection never touches a socket object directly: it asks a
// factory for a socket and hands it its handlers, so tests can substitute the factory.

export interface SocketHandlers {
  onOpen(): void;
  onMessage(text: string): void;
  /** Closed by the peer or the network; never called after `close()`. */
  onClose(): void;
  onError(error: unknown): void;
}

export interface CableSocket {
  isOpen(): boolean;
  send(text: string): void;
  /** Detaches the handlers first, so a close asked by the client is never reported back. */
  close(): void;
}

export type SocketFactory = (url: string, handlers: SocketHandlers) => CableSocket;

const OPEN = 1;

/** Wraps a WHATWG-style WebSocket class (the web view's own by default). */
export function webSocketFactory(
  WebSocketClass: typeof WebSocket = globalThis.WebSocket,
): SocketFactory {
  return (url, handlers) => {
    const socket = new WebSocketClass(url);
    socket.onopen = () => handlers.onOpen();
    socket.onmessage = (event) =>
      handlers.onMessage(typeof event.data === "string" ? event.data : String(event.data));
    socket.onclose = () => handlers.onClose();
    socket.onerror = (event) => handlers.onError(event);
    return {
      isOpen: () => socket.readyState === OPEN,
      send: (text) => socket.send(text),
      close: () => {
        socket.onopen = null;
        socket.onmessage = null;
        socket.onclose = null;
        socket.onerror = null;
        try {
          socket.close();
        } catch {
          // Closing a socket that failed to start can throw; it is being dropped either way.
        }
      },
    };
  };
}

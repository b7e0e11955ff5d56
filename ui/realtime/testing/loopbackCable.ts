// A minimal cable endpoint on 127.0.0.1 for tests of the socket adapter over a real WebSocket:
// it greets, confirms subscriptions, records commands, and can push messages or drop everyone.
// It is no stand-in for the development server, which speaks the whole protocol.

import type { AddressInfo } from "node:net";
import { WebSocketServer, type WebSocket } from "ws";

export interface LoopbackCable {
  url: string;
  /** Query strings of every connection, in order. */
  connections: string[];
  /** Commands received, decoded. */
  commands: Array<Record<string, unknown>>;
  broadcast(identifier: string, message: unknown): void;
  dropAll(): void;
  close(): Promise<void>;
}

export async function startLoopbackCable(): Promise<LoopbackCable> {
  const server = new WebSocketServer({ host: "127.0.0.1", port: 0 });
  await new Promise<void>((resolve) => server.once("listening", () => resolve()));
  const clients = new Set<WebSocket>();
  const connections: string[] = [];
  const commands: Array<Record<string, unknown>> = [];

  server.on("connection", (socket, request) => {
    clients.add(socket);
    connections.push(new URL(request.url ?? "/", "ws://x").search);
    socket.on("close", () => clients.delete(socket));
    socket.on("message", (data) => {
      const command = JSON.parse(String(data)) as Record<string, unknown>;
      commands.push(command);
      if (command.command === "subscribe") {
        socket.send(
          JSON.stringify({ type: "confirm_subscription", identifier: command.identifier }),
        );
      }
    });
    socket.send(JSON.stringify({ type: "welcome" }));
  });

  const { port } = server.address() as AddressInfo;
  return {
    url: `ws://127.0.0.1:${port}/cable`,
    connections,
    commands,
    broadcast(identifier, message) {
      for (const client of clients) client.send(JSON.stringify({ identifier, message }));
    },
    dropAll() {
      for (const client of clients) client.terminate();
    },
    close() {
      for (const client of clients) client.terminate();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}

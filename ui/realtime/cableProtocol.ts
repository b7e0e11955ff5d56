// Wire format of the cable: JSON text frames, "command"/"identifier" from the client and
// "type"/"identifier"/"message" from the server.

export const USER_STREAM_CHANNEL = "Norvex::PresenceChannel";
export const CHANNEL_STREAM_CHANNEL = "Norvex::ChannelStreamChannel";
export const SIGNED_STREAM_CHANNEL = "$pubsub";

export type SubscriptionParams = Readonly<Record<string, unknown>>;

/**
 * The identifier of a subscription: the JSON text of an object whose first key is `channel`,
 * then the parameters in their given order. Equal texts share one server subscription.
 * Built by hand because an object literal would move integer-like keys ahead of `channel`.
 */
export function subscriptionIdentifier(channel: string, params: SubscriptionParams = {}): string {
  let text = `{"channel":${JSON.stringify(channel)}`;
  for (const [key, value] of Object.entries(params)) {
    if (key === "channel" || value === undefined) continue;
    text += `,${JSON.stringify(key)}:${JSON.stringify(value)}`;
  }
  return `${text}}`;
}

export type ClientFrame =
  | { command: "subscribe"; identifier: string }
  | { command: "unsubscribe"; identifier: string }
  | { command: "message"; identifier: string; data: string };

export function messageFrame(
  identifier: string,
  action: string,
  payload: Readonly<Record<string, unknown>> = {},
): ClientFrame {
  return { command: "message", identifier, data: JSON.stringify({ action, ...payload }) };
}

export type ServerFrame =
  | { kind: "welcome" }
  | { kind: "ping" }
  | { kind: "confirm"; identifier: string }
  | { kind: "reject"; identifier: string }
  | { kind: "disconnect"; reason: unknown; reconnect: unknown }
  | { kind: "data"; identifier: string; message: unknown }
  | { kind: "ignored" };

const IGNORED: ServerFrame = { kind: "ignored" };

/** Decodes one received text; anything unreadable or unknown is `ignored`. */
export function parseServerFrame(text: string): ServerFrame {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return IGNORED;
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) return IGNORED;
  const frame = value as Record<string, unknown>;
  const identifier = typeof frame.identifier === "string" ? frame.identifier : undefined;
  switch (frame.type) {
    case "welcome":
      return { kind: "welcome" };
    case "ping":
      return { kind: "ping" };
    case "confirm_subscription":
      return identifier === undefined ? IGNORED : { kind: "confirm", identifier };
    case "reject_subscription":
      return identifier === undefined ? IGNORED : { kind: "reject", identifier };
    case "disconnect":
      return { kind: "disconnect", reason: frame.reason, reconnect: frame.reconnect };
  }
  if (identifier !== undefined && "message" in frame) {
    return { kind: "data", identifier, message: frame.message };
  }
  return IGNORED;
}

/** The socket address for a token: appended to the query as it is, without percent-encoding. */
export function socketAddress(url: string, token: string): string {
  return `${url}${url.includes("?") ? "&" : "?"}token=${token}`;
}

/** The address as it may appear in a trace: never with the token. */
export function addressForTrace(url: string): string {
  return url.replace(/([?&]token=)[^&#]*/g, "$1…");
}

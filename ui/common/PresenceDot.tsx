import { memo } from "react";

/** "connecting" is the user's own state only, while their connection is being made again. */
export type PresenceState = "online" | "away" | "offline" | "agent" | "connecting";

const COLOURS: Record<PresenceState, string> = {
  online: "bg-green-500",
  away: "bg-yellow-400",
  offline: "bg-gray-400",
  agent: "bg-blue-500",
  connecting: "bg-gray-400 motion-safe:animate-pulse",
};

const SIZES = { sm: "0.625rem", md: "0.75rem" } as const;

/** A small round presence mark; its state is its accessible name. */
export const PresenceDot = memo(function PresenceDot({
  state,
  size = "sm",
  className = "",
}: {
  state: PresenceState;
  size?: "sm" | "md";
  className?: string;
}) {
  const side = SIZES[size] ?? SIZES.sm;
  return (
    <span
      role="img"
      aria-label={state}
      data-presence={state}
      className={`inline-block shrink-0 rounded-full ${COLOURS[state] ?? COLOURS.offline} ${className}`}
      style={{ width: side, height: side }}
    />
  );
});

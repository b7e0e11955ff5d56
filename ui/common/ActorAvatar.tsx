import { memo, useState } from "react";
import { Bot } from "lucide-react";
import { avatarColorFor, resolveServerUrl } from "../api/records";
import { useOptionalApi } from "../api/context";
import { avatarInitials, initialsTextColor } from "./avatarInitials";

export type ActorAvatarProps = {
  name: string;
  actorId?: string | null;
  avatarUrl?: string | null;
  actorType?: string | null;
  avatarColor?: string | null;
  /** Without an actor type, whether to draw the agent glyph rather than initials. */
  defaultToAgent?: boolean;
  /** Box size and rounding, e.g. "h-8 w-8 rounded-full". */
  className?: string;
};

/** The picture of a person or agent; initials or a bot glyph when there is no usable picture. */
export const ActorAvatar = memo(function ActorAvatar({
  name,
  actorId,
  avatarUrl,
  actorType,
  avatarColor,
  defaultToAgent = false,
  className = "h-8 w-8 rounded-full",
}: ActorAvatarProps) {
  const api = useOptionalApi();
  const src = avatarUrl ? resolveServerUrl(avatarUrl, api?.baseUrl ?? "") : "";
  // The failure belongs to one address: a new address gets a fresh attempt.
  const [failedSrc, setFailedSrc] = useState<string | null>(null);
  const isAgent = actorType ? actorType === "bot" : defaultToAgent;
  const background = avatarColor || avatarColorFor(actorId || name);
  const showImage = src !== "" && failedSrc !== src;

  return (
    <span
      role="img"
      aria-label={name}
      className={`relative inline-flex shrink-0 items-center justify-center overflow-hidden select-none ${className}`}
      style={{
        backgroundColor: showImage ? undefined : background,
        // Initials and glyph stay readable on every background (white is too faint on some).
        color: initialsTextColor(background),
        containerType: "size",
      }}
    >
      {showImage ? (
        <img
          src={src}
          alt=""
          className="h-full w-full object-cover"
          draggable={false}
          onError={() => setFailedSrc(src)}
        />
      ) : isAgent ? (
        <Bot aria-hidden="true" style={{ width: "50%", height: "50%" }} />
      ) : (
        <span aria-hidden="true" className="font-semibold" style={{ fontSize: "40cqh" }}>
          {avatarInitials(name)}
        </span>
      )}
    </span>
  );
});

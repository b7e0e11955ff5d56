import { useEffect, useRef } from "react";
import { createPortal } from "react-dom";
import { ActorAvatar } from "../../common/ActorAvatar";
import { PresenceDot } from "../../common/PresenceDot";
import { presenceText, useOwnPresence } from "../../common/ownPresence";
import { presenceStatusOf, usePresenceStore } from "../../realtime/presenceStore";
import { entryOf } from "../../state/immutable";

export interface ProfileAnchor {
  top: number;
  right: number;
}

export interface ProfileSubject {
  id: string;
  name: string;
  avatarUrl?: string | null;
  actorType?: string | null;
  avatarColor?: string | null;
  isAgent: boolean;
  /** The signed-in user: their own presence, which knows when the connection is down. */
  isSelf?: boolean;
}

const OFFSET_ABOVE_PX = 40;
const MIN_TOP_PX = 8;
const GAP_RIGHT_PX = 12;

/** Where the card goes: 40 px above the avatar (never closer than 8 px to the top), 12 px right. */
export function popoverPlacement(anchor: ProfileAnchor): { top: number; left: number } {
  return {
    top: Math.max(MIN_TOP_PX, anchor.top - OFFSET_ABOVE_PX),
    left: anchor.right + GAP_RIGHT_PX,
  };
}

/** The sender card: picture, name with presence, custom status and a one-line state. */
export function ProfilePopover({
  subject,
  anchor,
  onClose,
}: {
  subject: ProfileSubject;
  anchor: ProfileAnchor;
  onClose: () => void;
}) {
  const othersPresence = usePresenceStore((s) => presenceStatusOf(s, subject.id));
  const ownPresence = useOwnPresence();
  const presence = subject.isSelf ? ownPresence : othersPresence;
  const custom = usePresenceStore((s) => entryOf(s.customStatuses, subject.id));
  const card = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  useEffect(() => {
    closeRef.current = onClose;
  });

  useEffect(() => {
    const onPress = (event: PointerEvent) => {
      if (card.current && !card.current.contains(event.target as Node)) closeRef.current();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") closeRef.current();
    };
    // Watched from the next turn on, so the opening click does not close the card.
    const timer = window.setTimeout(() => {
      document.addEventListener("pointerdown", onPress, true);
    }, 0);
    document.addEventListener("keydown", onKey);
    return () => {
      window.clearTimeout(timer);
      document.removeEventListener("pointerdown", onPress, true);
      document.removeEventListener("keydown", onKey);
    };
  }, []);

  const state = presenceText(subject.isAgent ? "agent" : presence);
  const place = popoverPlacement(anchor);
  return createPortal(
    <div
      ref={card}
      role="dialog"
      aria-label={subject.name}
      data-testid="profile-popover"
      className="fixed z-[9999] w-[16rem] rounded-xl border border-slate-200 bg-white p-4 shadow-xl"
      style={place}
    >
      <ActorAvatar
        name={subject.name}
        actorId={subject.id}
        avatarUrl={subject.avatarUrl}
        actorType={subject.actorType}
        avatarColor={subject.avatarColor}
        defaultToAgent={subject.isAgent}
        className="h-16 w-16 rounded-xl text-xl"
      />
      <p className="mt-3 flex items-center gap-2 font-semibold text-slate-900">
        <span className="truncate">{subject.name}</span>
        <PresenceDot state={presence} />
      </p>
      {custom ? (
        <p className="mt-1 text-sm text-slate-600">
          {custom.emoji} {custom.text}
        </p>
      ) : null}
      <p className="mt-1 text-xs text-slate-500">{state}</p>
    </div>,
    document.body,
  );
}

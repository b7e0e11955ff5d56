import { memo, useEffect, useMemo } from "react";
import type { TypingEntry } from "../../realtime/presenceStore";
import { presenceStore, usePresenceStore } from "../../realtime/presenceStore";
import { entryOf } from "../../state/immutable";
import { typingText } from "./typingText";

const SWEEP_MS = 2000;
const NONE: readonly TypingEntry[] = [];

/** Who is writing in the channel, other than the user; sweeps stale entries while shown. */
export const TypingIndicator = memo(function TypingIndicator({
  channelId,
  currentUserId,
}: {
  channelId: string;
  currentUserId: string;
}) {
  const all = usePresenceStore((s) => entryOf(s.typingUsers, channelId) ?? NONE);
  const others = useMemo(
    () => all.filter((entry) => entry.userId !== currentUserId),
    [all, currentUserId],
  );
  // Stale typing entries are swept only while someone is shown typing: an idle window runs no timer.
  const someoneTyping = others.length > 0;
  useEffect(() => {
    if (!someoneTyping) return;
    const timer = window.setInterval(() => presenceStore.getState().clearStaleTyping(), SWEEP_MS);
    return () => window.clearInterval(timer);
  }, [someoneTyping]);
  const text = typingText(others);
  return (
    <div
      role="status"
      aria-live="polite"
      data-testid="typing-indicator"
      className="flex h-5 shrink-0 items-center gap-2 px-5 text-xs text-slate-500"
    >
      {text ? (
        <>
          <span className="flex gap-0.5" aria-hidden="true">
            {[0, 150, 300].map((delay) => (
              <span
                key={delay}
                className="h-1 w-1 rounded-full bg-slate-400 motion-safe:animate-bounce"
                style={{ animationDelay: `${delay}ms` }}
              />
            ))}
          </span>
          <span className="truncate">{text}</span>
        </>
      ) : null}
    </div>
  );
});

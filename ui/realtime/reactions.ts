// Reaction lists as live events change them. Both functions return the given list when the
// event changes nothing, so replays during catch-up leave the message record untouched.

import type { Id, Reaction } from "../api/types";

export function withReactionAdded(
  reactions: readonly Reaction[],
  emoji: string,
  actorId: Id,
): readonly Reaction[] {
  const index = reactions.findIndex((reaction) => reaction.emoji === emoji);
  if (index < 0) return [...reactions, { emoji, count: 1, actorIds: [actorId] }];
  const reaction = reactions[index];
  if (reaction.actorIds.includes(actorId)) return reactions;
  const next = reactions.slice();
  next[index] = {
    ...reaction,
    count: reaction.count + 1,
    actorIds: [...reaction.actorIds, actorId],
  };
  return next;
}

export function withReactionRemoved(
  reactions: readonly Reaction[],
  emoji: string,
  actorId: Id,
): readonly Reaction[] {
  const index = reactions.findIndex(
    (reaction) => reaction.emoji === emoji && reaction.actorIds.includes(actorId),
  );
  if (index < 0) return reactions;
  const reaction = reactions[index];
  const next = reactions.slice();
  next[index] = {
    ...reaction,
    count: reaction.count - 1,
    actorIds: reaction.actorIds.filter((id) => id !== actorId),
  };
  return next.filter((item) => item.count > 0);
}

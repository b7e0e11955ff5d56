// The presence rules shared by the dispatcher and the user's own presence handle.

import type { ChannelEvent } from "./channelEvents";
import { objectField, textField } from "./channelEvents";
import type { PresenceSnapshotEntry, PresenceState } from "./presenceStore";

export const PRESENCE_EVENT_TYPES: ReadonlySet<string> = new Set([
  "presence_update",
  "status_update",
  "presence_snapshot",
]);

/** Applies a presence event; other events are left alone. */
export function applyPresenceEvent(presence: PresenceState, event: ChannelEvent): void {
  switch (event.type) {
    case "presence_update": {
      const userId = textField(event.userId);
      if (!userId) return;
      if (event.status === "online") presence.setOnline(userId);
      else if (event.status === "away") presence.setAway(userId);
      else presence.setOffline(userId);
      return;
    }
    case "status_update": {
      const userId = textField(event.userId);
      if (!userId) return;
      const emoji = textField(event.emoji);
      const text = textField(event.text);
      if (emoji || text) presence.setCustomStatus(userId, emoji ?? "", text ?? "");
      else presence.clearCustomStatus(userId);
      return;
    }
    case "presence_snapshot": {
      if (!Array.isArray(event.users)) return;
      const users: PresenceSnapshotEntry[] = [];
      for (const item of event.users) {
        const user = objectField(item);
        const userId = textField(user?.userId);
        if (!user || !userId) continue;
        users.push({
          userId,
          status: textField(user.status),
          emoji: textField(user.emoji),
          text: textField(user.text),
        });
      }
      presence.applyPresenceSnapshot(users);
      return;
    }
  }
}

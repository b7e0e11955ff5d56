// Fresh real stores for a test, all reading one manual clock.

import { createChannelStore } from "../../state/channelStore";
import { createProjectActivityStore } from "../../state/projectActivityStore";
import { createPresenceStore } from "../presenceStore";
import { ManualClock } from "./manualClock";

export function freshStores() {
  const clock = new ManualClock(Date.UTC(2024, 4, 2, 12, 0, 0));
  return {
    clock,
    channels: createChannelStore({ clock }),
    presence: createPresenceStore({ clock }),
    projectActivity: createProjectActivityStore(),
  };
}

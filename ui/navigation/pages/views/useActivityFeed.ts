import { useEffect, useState } from "react";
import { useApi } from "../../../api/context";
import type { ActivityItem } from "../../../api/types";
import { feedAfterLoad } from "../logic/activityDays";

export const ACTIVITY_LIMIT = 50;

/** The feed's list, null until the first load ends; loads on mount and on each window focus. */
export function useActivityFeed(): readonly ActivityItem[] | null {
  const { activity } = useApi();
  const [items, setItems] = useState<readonly ActivityItem[] | null>(null);

  useEffect(() => {
    let live = true;
    // Only the latest request may set the list: an older answer arriving late must not win.
    let generation = 0;
    const load = () => {
      const mine = ++generation;
      const settle = (answer: Parameters<typeof feedAfterLoad>[1]) => {
        if (live && mine === generation) setItems((current) => feedAfterLoad(current, answer));
      };
      activity.list(ACTIVITY_LIMIT).then(
        (feed) => settle({ ok: true, items: feed?.items }),
        () => settle({ ok: false }),
      );
    };
    load();
    window.addEventListener("focus", load);
    return () => {
      live = false;
      window.removeEventListener("focus", load);
    };
  }, [activity]);

  return items;
}

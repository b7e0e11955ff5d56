import { useEffect, useState } from "react";

/**
 * Loads a list whenever `key` changes; a failure keeps what was shown before. Answers that come
 * back after a newer load started are dropped.
 */
export function useLoaded<T>(
  load: (() => Promise<T[]>) | null,
  key: string,
): { items: T[]; loading: boolean; setItems: (update: (items: T[]) => T[]) => void } {
  const [items, setItemsState] = useState<T[]>([]);
  const [loading, setLoading] = useState(false);
  useEffect(() => {
    if (!load) return;
    let current = true;
    setLoading(true);
    load().then(
      (answer) => {
        if (!current) return;
        setItemsState(answer);
        setLoading(false);
      },
      () => {
        if (current) setLoading(false);
      },
    );
    return () => {
      current = false;
    };
    // `key` says when to load again; the loader itself changes on every draw.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  return { items, loading, setItems: setItemsState };
}

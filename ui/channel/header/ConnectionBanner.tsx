import { useEffect, useState } from "react";
import { useConnectionState } from "../../realtime/connectionState";
import { translate } from "../../i18n";

// A connection that comes back within this time is not worth a banner (start, brief drops).
const GRACE_MS = 1000;

/** Says quietly that live updates are interrupted, while the cable is down. */
export function ConnectionBanner() {
  const down = useConnectionState() !== "online";
  const [shown, setShown] = useState(false);
  useEffect(() => {
    if (!down) {
      setShown(false);
      return;
    }
    const timer = window.setTimeout(() => setShown(true), GRACE_MS);
    return () => window.clearTimeout(timer);
  }, [down]);
  if (!down || !shown) return null;
  return (
    <div
      role="status"
      data-testid="connection-banner"
      className="flex shrink-0 items-center justify-center gap-2 border-b border-amber-200 bg-amber-50 px-4 py-1 text-xs text-amber-800"
    >
      <span className="h-2 w-2 animate-pulse rounded-full bg-amber-500" aria-hidden="true" />
      {translate("common.reconnecting", { defaultValue: "Reconnexion…" })}
    </div>
  );
}

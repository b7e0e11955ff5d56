import type { ReactNode } from "react";

/** A routed page whose full view is still to come: says what it is instead of a dead end. */
export function PendingPage({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <div
      className="flex flex-1 flex-col items-center justify-center gap-2 px-6 text-center"
      data-testid="pending-page"
    >
      <h2 className="text-lg font-semibold text-slate-800">{title}</h2>
      <p className="max-w-md text-sm text-slate-500">
        {children ?? "Cette page arrive bientôt dans norvex."}
      </p>
    </div>
  );
}

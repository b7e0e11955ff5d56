import type { ReactNode } from "react";

/** A light full-height page with its title bar; the empty text is centred in the body. */
export function PageFrame({
  title,
  testId,
  emptyText,
  children,
}: {
  title: string;
  testId: string;
  /** Shown instead of the children when set. */
  emptyText: string | null;
  children: ReactNode;
}) {
  return (
    <section data-testid={testId} className="flex h-full min-h-0 flex-col bg-white text-slate-900">
      <header className="flex h-12 shrink-0 items-center border-b border-slate-200 px-4">
        <h1 className="text-base font-semibold">{title}</h1>
      </header>
      {emptyText !== null ? (
        <div className="flex flex-1 items-center justify-center text-sm text-slate-500">
          <p>{emptyText}</p>
        </div>
      ) : (
        <ul className="min-h-0 flex-1 overflow-y-auto py-2">{children}</ul>
      )}
    </section>
  );
}

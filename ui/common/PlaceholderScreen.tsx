import { DragStrip } from "./DragStrip";

// Shown until the sign-in screens exist.
export function PlaceholderScreen() {
  return (
    <div className="flex h-full flex-col bg-gradient-to-br from-slate-50 to-indigo-50 text-slate-800">
      <DragStrip />
      <main className="flex flex-1 flex-col items-center justify-center gap-3 px-6 text-center">
        <div className="flex h-16 w-16 items-center justify-center rounded-2xl bg-indigo-600 text-3xl font-bold text-white shadow-lg">
          n
        </div>
        <h1 className="text-2xl font-semibold" data-testid="placeholder-title">
          norvex
        </h1>
        <p className="max-w-sm text-sm text-slate-500">Préparation de votre espace de travail…</p>
      </main>
    </div>
  );
}

import { DragStrip } from "../common/DragStrip";

export function LoadingScreen() {
  return (
    <div className="flex h-full flex-col bg-white" data-testid="loading-screen">
      <DragStrip />
      <div className="flex flex-1 items-center justify-center pb-8">
        <p className="text-sm text-gray-400">Chargement...</p>
      </div>
    </div>
  );
}

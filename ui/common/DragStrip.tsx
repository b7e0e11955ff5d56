// The 32-pixel strip at the top of full-window screens: the shell moves the window when it is
// pressed and toggles maximize on a double click.
export function DragStrip({ className = "" }: { className?: string }) {
  return (
    <div
      data-drag-region=""
      data-testid="drag-strip"
      className={`h-8 w-full shrink-0 ${className}`}
    />
  );
}

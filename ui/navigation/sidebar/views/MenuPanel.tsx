// The look shared by the sidebar's small menus: a dark floating panel of items.

import type { CSSProperties, ReactNode, Ref } from "react";

export function MenuPanel({
  ref,
  testId,
  label,
  className = "",
  style,
  children,
}: {
  ref?: Ref<HTMLDivElement>;
  testId: string;
  label: string;
  className?: string;
  style?: CSSProperties;
  children: ReactNode;
}) {
  return (
    <div
      ref={ref}
      role="menu"
      aria-label={label}
      data-testid={testId}
      style={style}
      className={`rounded-lg border border-white/10 bg-slate-800 p-1 text-sm text-slate-200 shadow-xl shadow-black/40 ${className}`}
    >
      {children}
    </div>
  );
}

export function MenuItem({
  icon,
  onSelect,
  testId,
  children,
}: {
  icon?: ReactNode;
  onSelect: () => void;
  testId?: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      role="menuitem"
      data-testid={testId}
      onClick={onSelect}
      className="flex w-full items-center gap-2.5 rounded-md px-2.5 py-1.5 text-left transition-colors hover:bg-indigo-600 hover:text-white focus-visible:bg-indigo-600 focus-visible:text-white focus-visible:outline-none [&>svg]:shrink-0"
    >
      {icon}
      <span className="min-w-0 flex-1 truncate">{children}</span>
    </button>
  );
}

export function MenuDivider() {
  return <div role="separator" className="my-1 h-px bg-white/10" />;
}

export function MenuCaption({ children }: { children: ReactNode }) {
  return (
    <div className="px-2.5 pt-1.5 pb-1 text-[0.6875rem] font-semibold tracking-wide text-slate-400 uppercase">
      {children}
    </div>
  );
}

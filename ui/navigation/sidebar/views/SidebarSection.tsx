import { memo, useRef, useState, type ReactNode } from "react";
import { ChevronDown, ChevronRight, EllipsisVertical } from "lucide-react";
import { translate } from "../../../i18n";
import type { SectionKey } from "../logic/collapsedState";
import { MenuItem, MenuPanel } from "./MenuPanel";
import { useCollapsedSection } from "./useCollapsed";
import { useMenuKeyboard } from "../../a11y/useMenuKeyboard";
import { useOutsidePress } from "./useOutsidePress";

export interface SectionMenuItem {
  key: string;
  label: string;
  icon: ReactNode;
  onSelect: () => void;
}

export interface SidebarSectionProps {
  sectionKey: SectionKey;
  title: string;
  icon: ReactNode;
  defaultCollapsed?: boolean;
  menuItems?: readonly SectionMenuItem[];
  children: ReactNode;
}

const NO_ITEMS: readonly SectionMenuItem[] = [];

/** A collapsible block of the home view, remembered across restarts. */
export function SidebarSection({
  sectionKey,
  title,
  icon,
  defaultCollapsed = false,
  menuItems = NO_ITEMS,
  children,
}: SidebarSectionProps) {
  const [collapsed, toggle] = useCollapsedSection(sectionKey, defaultCollapsed);
  return (
    <section
      data-testid={`sidebar-section-${sectionKey}`}
      data-collapsed={collapsed ? "true" : "false"}
      className="mt-3"
    >
      <SectionHeader
        sectionKey={sectionKey}
        title={title}
        icon={icon}
        collapsed={collapsed}
        onToggle={toggle}
        menuItems={menuItems}
      />
      {collapsed ? null : <div className="mt-0.5 flex flex-col gap-px">{children}</div>}
    </section>
  );
}

/**
 * The section's title bar and its menu. Memoised: the home view renders again whenever a channel
 * record changes (every live message), the title bar only when its own inputs do.
 */
const SectionHeader = memo(function SectionHeader({
  sectionKey,
  title,
  icon,
  collapsed,
  onToggle,
  menuItems,
}: {
  sectionKey: SectionKey;
  title: string;
  icon: ReactNode;
  collapsed: boolean;
  onToggle: () => void;
  menuItems: readonly SectionMenuItem[];
}) {
  const [menuOpen, setMenuOpen] = useState(false);
  const menuArea = useRef<HTMLDivElement>(null);
  useOutsidePress(menuArea, () => setMenuOpen(false), menuOpen);
  const menuPanel = useRef<HTMLDivElement>(null);
  useMenuKeyboard(menuPanel, menuOpen, () => setMenuOpen(false));
  const Chevron = collapsed ? ChevronRight : ChevronDown;

  return (
    <div className="group relative mx-2 flex items-center">
      <button
        type="button"
        aria-expanded={!collapsed}
        onClick={onToggle}
        className="flex min-w-0 flex-1 items-center gap-1.5 rounded-md px-1.5 py-1 text-[0.6875rem] font-semibold tracking-wider text-slate-400 uppercase transition-colors hover:text-slate-200 focus-visible:outline-2 focus-visible:outline-indigo-400"
      >
        <Chevron className="h-3.5 w-3.5 shrink-0" aria-hidden="true" />
        <span className="flex shrink-0 [&>svg]:h-3.5 [&>svg]:w-3.5" aria-hidden="true">
          {icon}
        </span>
        <span className="truncate">{title}</span>
      </button>
      {menuItems.length > 0 ? (
        <div ref={menuArea} className="relative">
          <button
            type="button"
            aria-haspopup="menu"
            aria-expanded={menuOpen}
            aria-label={translate("common.moreActions", "Plus d'actions")}
            data-testid={`section-menu-button-${sectionKey}`}
            onClick={() => setMenuOpen((open) => !open)}
            className={`rounded p-1 text-slate-400 transition-opacity hover:bg-white/10 hover:text-white focus-visible:opacity-100 ${
              menuOpen ? "opacity-100" : "opacity-0 group-hover:opacity-100"
            }`}
          >
            <EllipsisVertical className="h-3.5 w-3.5" aria-hidden="true" />
          </button>
          {menuOpen ? (
            <MenuPanel
              ref={menuPanel}
              testId={`section-menu-${sectionKey}`}
              label={title}
              className="absolute top-full right-0 z-30 mt-1 w-52"
            >
              {menuItems.map((item) => (
                <MenuItem
                  key={item.key}
                  icon={item.icon}
                  onSelect={() => {
                    setMenuOpen(false);
                    item.onSelect();
                  }}
                >
                  {item.label}
                </MenuItem>
              ))}
            </MenuPanel>
          ) : null}
        </div>
      ) : null}
    </div>
  );
});

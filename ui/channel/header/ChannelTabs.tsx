import { memo } from "react";
import { FolderKanban, MessageSquare, Paperclip } from "lucide-react";
import { translate } from "../../i18n";

export type ChannelTab = "messages" | "documents" | "projects";

/** Messages, documents and projects; a dot on projects while one is active elsewhere. */
export const ChannelTabs = memo(function ChannelTabs({
  activeTab,
  onTabChange,
  hasActiveProject,
}: {
  activeTab: ChannelTab;
  onTabChange: (tab: ChannelTab) => void;
  hasActiveProject: boolean;
}) {
  const tabs = [
    {
      id: "messages",
      label: translate("common.messages", { defaultValue: "Messages" }),
      Icon: MessageSquare,
    },
    {
      id: "documents",
      label: translate("common.documents", { defaultValue: "Documents" }),
      Icon: Paperclip,
    },
    {
      id: "projects",
      label: translate("activity.projects", { defaultValue: "Projects" }),
      Icon: FolderKanban,
    },
  ] as const;
  return (
    <div role="tablist" className="flex shrink-0 gap-4 border-b border-slate-200 px-5 text-sm">
      {tabs.map(({ id, label, Icon }) => {
        const active = activeTab === id;
        return (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={active}
            data-testid={`tab-${id}`}
            onClick={() => onTabChange(id)}
            className={`-mb-px flex items-center gap-1.5 border-b-2 py-2 ${active ? "border-indigo-500 font-medium text-slate-900" : "border-transparent text-slate-500 hover:text-slate-800"}`}
          >
            <Icon className="h-3.5 w-3.5" aria-hidden="true" />
            {label}
            {id === "projects" && hasActiveProject && !active ? (
              <span className="h-1.5 w-1.5 rounded-full bg-indigo-500" data-testid="project-dot" />
            ) : null}
          </button>
        );
      })}
    </div>
  );
});

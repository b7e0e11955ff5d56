import { useRef, type ReactNode } from "react";
import { translate } from "../../../i18n";
import { ChannelIcon, DirectIcon, ProjectIcon } from "./icons";
import { useMenuKeyboard } from "../../a11y/useMenuKeyboard";
import { useOutsidePress } from "./useOutsidePress";
import { NEW_ITEM_TOGGLE_ATTRIBUTE } from "./WorkspaceRail";
import { MenuItem, MenuPanel } from "./MenuPanel";

export interface NewItemMenuProps {
  open: boolean;
  onClose: () => void;
  onCreateChannel?: () => void;
  onCreateProject?: () => void;
  onNewDirectMessage?: () => void;
}

interface Entry {
  key: string;
  icon: ReactNode;
  label: string;
  run?: () => void;
}

/** The rail's "+" menu, near the bottom left; a press outside closes it. */
export function NewItemMenu({
  open,
  onClose,
  onCreateChannel,
  onCreateProject,
  onNewDirectMessage,
}: NewItemMenuProps) {
  const panel = useRef<HTMLDivElement>(null);
  useOutsidePress(panel, onClose, open, `[${NEW_ITEM_TOGGLE_ATTRIBUTE}]`);
  useMenuKeyboard(panel, open, onClose);
  if (!open) return null;

  const entries: Entry[] = [
    {
      key: "channel",
      icon: <ChannelIcon className="h-4 w-4" />,
      label: translate("channels.createChannel", "Créer un canal"),
      run: onCreateChannel,
    },
    {
      key: "project",
      icon: <ProjectIcon className="h-4 w-4 text-amber-500" />,
      label: translate("common.createProject", "Nouveau projet"),
      run: onCreateProject,
    },
    {
      key: "direct",
      icon: <DirectIcon className="h-4 w-4" />,
      label: translate("directs.newMessage", "Nouveau message"),
      run: onNewDirectMessage,
    },
  ];

  return (
    <MenuPanel
      ref={panel}
      testId="new-item-menu"
      label={translate("common.create", "Créer")}
      className="fixed bottom-28 left-[4.5rem] z-40 w-56"
    >
      {entries.map(({ key, icon, label, run }) =>
        run ? (
          <MenuItem
            key={key}
            testId={`new-item-${key}`}
            icon={icon}
            onSelect={() => {
              onClose();
              run();
            }}
          >
            {label}
          </MenuItem>
        ) : null,
      )}
    </MenuPanel>
  );
}

import type { CurrentUser } from "./currentUser";
import { CreateChannelDialog } from "../dialogs/CreateChannelDialog";
import { NewDirectMessageDialog } from "../dialogs/NewDirectMessageDialog";
import { GlobalSearchDialog } from "../search/GlobalSearchDialog";
import type { FrameOverlay } from "./AppFrame";
import { UserMenu } from "./UserMenu";
import { NewProjectDialog } from "../../missions/projects/NewProjectDialog";
import { AgentsDirectory } from "../../missions/agents/AgentsDirectory";
import { SettingsDialog } from "../../settings/SettingsDialog";

/** The frame's dialogs and menus, one open at a time. */
export function FrameOverlays({
  overlay,
  onClose,
  onOpenSettings,
  onSignOut,
  version,
  user,
}: {
  user: CurrentUser;
  overlay: FrameOverlay;
  onClose: () => void;
  onOpenSettings: () => void;
  onSignOut: () => void;
  version: string;
}) {
  return (
    <>
      {overlay === "userMenu" ? (
        <UserMenu
          user={user}
          onClose={onClose}
          onOpenSettings={onOpenSettings}
          onSignOut={onSignOut}
          version={version}
        />
      ) : null}
      <NewDirectMessageDialog
        open={overlay === "newDirect"}
        onClose={onClose}
        currentUserId={user.id}
      />
      <CreateChannelDialog open={overlay === "createChannel"} onClose={onClose} />
      <GlobalSearchDialog open={overlay === "search"} onClose={onClose} />
      <NewProjectDialog open={overlay === "newProject"} onClose={onClose} />
      <AgentsDirectory open={overlay === "agents"} onClose={onClose} />
      <SettingsDialog open={overlay === "settings"} onClose={onClose} onSignOut={onSignOut} />
    </>
  );
}

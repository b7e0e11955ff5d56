import { PendingFeatureDialog } from "../../common/PendingFeatureDialog";
import type { CurrentUser } from "./currentUser";
import { NewDirectMessageDialog } from "../dialogs/NewDirectMessageDialog";
import { translate } from "../../i18n";
import type { FrameOverlay } from "./AppFrame";
import { UserMenu } from "./UserMenu";
import { NewProjectDialog } from "../../missions/projects/NewProjectDialog";
import { AgentsDirectory } from "../../missions/agents/AgentsDirectory";
import { SettingsDialog } from "../../settings/SettingsDialog";

const PENDING_TITLES: Partial<Record<Exclude<FrameOverlay, null>, [string, string]>> = {
  createChannel: ["channels.createChannel", "Créer un canal"],
  search: ["common.search", "Rechercher"],
};
/** The frame's dialogs and menus; the ones whose full views are still to come say so. */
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
  const pending = overlay ? PENDING_TITLES[overlay] : undefined;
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
      <PendingFeatureDialog
        open={pending !== undefined}
        onClose={onClose}
        title={pending ? translate(pending[0], { defaultValue: pending[1] }) : ""}
      />
      <NewProjectDialog open={overlay === "newProject"} onClose={onClose} />
      <AgentsDirectory open={overlay === "agents"} onClose={onClose} />
      <SettingsDialog open={overlay === "settings"} onClose={onClose} />
    </>
  );
}

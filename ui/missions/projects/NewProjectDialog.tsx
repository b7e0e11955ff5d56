import { PendingFeatureDialog } from "../../common/PendingFeatureDialog";
import { translate } from "../../i18n";

/** The new-project dialog opened from the frame. */
export function NewProjectDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <PendingFeatureDialog
      open={open}
      onClose={onClose}
      title={translate("common.createProject", { defaultValue: "Nouveau projet" })}
    />
  );
}

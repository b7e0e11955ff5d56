import { PendingFeatureDialog } from "../../common/PendingFeatureDialog";
import { translate } from "../../i18n";

/** The agents directory opened from the header bar. */
export function AgentsDirectory({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <PendingFeatureDialog
      open={open}
      onClose={onClose}
      title={translate("common.aiAgents", { defaultValue: "Agents IA" })}
    />
  );
}

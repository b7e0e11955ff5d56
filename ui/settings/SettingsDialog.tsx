import { PendingFeatureDialog } from "../common/PendingFeatureDialog";
import { translate } from "../i18n";

/** The settings and profile dialog opened from the rail's gear and the user menu. */
export function SettingsDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <PendingFeatureDialog
      open={open}
      onClose={onClose}
      title={translate("common.settings", { defaultValue: "Paramètres" })}
    />
  );
}

import { ModalDialog } from "./ModalDialog";

/** A dialog for a feature whose full view is still to come: says so plainly instead of failing. */
export function PendingFeatureDialog({
  open,
  onClose,
  title,
}: {
  open: boolean;
  onClose: () => void;
  title: string;
}) {
  return (
    <ModalDialog open={open} onClose={onClose} title={title}>
      <p className="text-sm text-slate-600" data-testid="pending-dialog">
        Cette fonction arrive bientôt dans norvex.
      </p>
    </ModalDialog>
  );
}

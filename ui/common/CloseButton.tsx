import { X } from "lucide-react";
import { translate } from "../i18n";

/** The small cross of panels and dialogs, named "Fermer" for assistive technology. */
export function CloseButton({
  onClick,
  className = "",
}: {
  onClick: () => void;
  className?: string;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      aria-label={translate("common.close", { defaultValue: "Fermer" })}
      className={`rounded p-1 text-slate-500 hover:bg-slate-100 hover:text-slate-800 ${className}`}
    >
      <X className="h-4 w-4" />
    </button>
  );
}

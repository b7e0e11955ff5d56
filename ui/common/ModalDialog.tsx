import { useId, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { X } from "lucide-react";
import { translate } from "../i18n";
import { useFocusTrap } from "./useFocusTrap";
import { useModalLayer } from "./useModalLayer";

export type ModalSize = "sm" | "md" | "lg" | "xl";

const WIDTHS: Record<ModalSize, string> = {
  sm: "max-w-[24rem]",
  md: "max-w-[28rem]",
  lg: "max-w-[32rem]",
  xl: "max-w-[36rem]",
};

export type ModalDialogProps = {
  open: boolean;
  onClose: () => void;
  title?: ReactNode;
  size?: ModalSize | string;
  footer?: ReactNode;
  children?: ReactNode;
};

/** The dialog shell, placed in #modal-portal; closed, it renders nothing. */
export function ModalDialog({
  open,
  onClose,
  title,
  size = "md",
  footer,
  children,
}: ModalDialogProps) {
  const titleId = useId();

  const panel = useRef<HTMLDivElement>(null);

  useModalLayer(open, onClose);
  // Tab stays inside while open; the focus goes back to the opener on close.
  useFocusTrap(panel, open);

  if (!open) return null;
  const portal = document.getElementById("modal-portal");
  if (!portal) return null;
  const width = WIDTHS[size as ModalSize] ?? WIDTHS.md;

  return createPortal(
    <div className="fixed inset-0 z-50 flex items-center justify-center p-4">
      <div
        data-testid="modal-backdrop"
        className="absolute inset-0 bg-black/40 backdrop-blur-sm"
        onClick={onClose}
      />
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={title ? titleId : undefined}
        className={`relative flex max-h-[90vh] w-full ${width} flex-col overflow-hidden rounded-xl bg-white shadow-2xl dark:bg-slate-900`}
      >
        {title ? (
          <div className="flex items-center justify-between border-b border-slate-200 px-5 py-3 dark:border-slate-700">
            <h2 id={titleId} className="text-base font-semibold text-slate-900 dark:text-slate-100">
              {title}
            </h2>
            <button
              type="button"
              onClick={onClose}
              aria-label={translate("common.close", { defaultValue: "Fermer" })}
              className="rounded p-1 text-slate-500 hover:bg-slate-100 hover:text-slate-800 dark:hover:bg-slate-800"
            >
              <X className="h-4 w-4" />
            </button>
          </div>
        ) : null}
        <div className="min-h-0 flex-1 overflow-y-auto px-5 py-4">{children}</div>
        {footer ? (
          <div className="flex justify-end gap-2 border-t border-slate-200 bg-slate-50 px-5 py-3 dark:border-slate-700 dark:bg-slate-800/60">
            {footer}
          </div>
        ) : null}
      </div>
    </div>,
    portal,
  );
}

// The frame's own dialog shell: dark or light, centred or near the top, with the keyboard kept
// inside while it is up and the focus given back to its opener when it closes.
import { useEffect, useId, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { X } from "lucide-react";
import { translate } from "../../i18n";
import { useFocusTrap } from "../../common/useFocusTrap";

export interface DialogShellProps {
  onClose: () => void;
  /** Shown in a title bar with a close button; always the dialog's accessible name. */
  title?: string;
  /** Accessible name when there is no title bar. */
  label?: string;
  tone?: "dark" | "light";
  placement?: "center" | "top";
  /** Tailwind max-width class. */
  width?: string;
  footer?: ReactNode;
  testId?: string;
  children: ReactNode;
}

const TONES = {
  dark: {
    panel: "bg-slate-900 text-slate-100 ring-1 ring-white/10",
    bar: "border-white/10",
    close: "text-slate-400 hover:bg-white/10 hover:text-white",
    footer: "border-white/10 bg-slate-950/40",
  },
  light: {
    panel: "bg-white text-slate-900",
    bar: "border-slate-200",
    close: "text-slate-500 hover:bg-slate-100 hover:text-slate-800",
    footer: "border-slate-200 bg-slate-50",
  },
} as const;

export function DialogShell({
  onClose,
  title,
  label,
  tone = "dark",
  placement = "center",
  width = "max-w-[28rem]",
  footer,
  testId,
  children,
}: DialogShellProps) {
  const titleId = useId();
  const panel = useRef<HTMLDivElement>(null);
  const latestClose = useRef(onClose);
  useEffect(() => {
    latestClose.current = onClose;
  });
  useFocusTrap(panel);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.stopPropagation();
      latestClose.current();
    };
    // The page behind must not scroll while the dialog is up.
    const previousOverflow = document.body.style.overflow;
    document.body.style.overflow = "hidden";
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("keydown", onKey);
      document.body.style.overflow = previousOverflow;
    };
  }, []);

  const look = TONES[tone];
  const host = document.getElementById("modal-portal") ?? document.body;
  return createPortal(
    <div
      className={`fixed inset-0 z-50 flex justify-center p-4 ${
        placement === "top" ? "items-start pt-20" : "items-center"
      }`}
    >
      <div
        data-testid="modal-backdrop"
        className="absolute inset-0 bg-black/50 backdrop-blur-sm"
        onClick={onClose}
      />
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={title ? titleId : undefined}
        aria-label={title ? undefined : label}
        data-testid={testId}
        tabIndex={-1}
        className={`relative flex max-h-[90vh] w-full ${width} flex-col overflow-hidden rounded-xl shadow-2xl outline-none ${look.panel}`}
      >
        {title ? (
          <div className={`flex items-center justify-between border-b px-5 py-3 ${look.bar}`}>
            <h2 id={titleId} className="text-base font-semibold">
              {title}
            </h2>
            <button
              type="button"
              onClick={onClose}
              aria-label={translate("common.close", { defaultValue: "Fermer" })}
              className={`rounded p-1 ${look.close}`}
            >
              <X className="h-4 w-4" aria-hidden="true" />
            </button>
          </div>
        ) : null}
        {children}
        {footer ? (
          <div className={`flex justify-end gap-2 border-t px-5 py-3 ${look.footer}`}>{footer}</div>
        ) : null}
      </div>
    </div>,
    host,
  );
}

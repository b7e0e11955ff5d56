// Notices about the stored sign-in, over whichever screen is up, until the user closes them.
import { X } from "lucide-react";
import { useTranslate } from "../i18n";
import type { SessionNotice } from "./sessionNotices";

export function SessionNoticeToasts({
  notices,
  onDismiss,
}: {
  notices: readonly SessionNotice[];
  onDismiss(id: number): void;
}) {
  const t = useTranslate();
  if (notices.length === 0) return null;
  return (
    <div className="pointer-events-none fixed inset-x-0 bottom-4 z-50 flex flex-col items-center gap-2 px-4">
      {notices.map((notice) => (
        <div
          key={notice.id}
          role="alert"
          className="pointer-events-auto flex max-w-lg items-start gap-3 rounded-lg border border-amber-300 bg-amber-50 px-4 py-3 text-sm text-amber-900 shadow-lg"
          data-testid="session-notice"
        >
          <p className="flex-1">{notice.text}</p>
          <button
            type="button"
            className="rounded p-0.5 text-amber-700 hover:bg-amber-100"
            aria-label={t("session.notice.dismiss", { defaultValue: "Fermer" })}
            onClick={() => onDismiss(notice.id)}
          >
            <X size={16} aria-hidden="true" />
          </button>
        </div>
      ))}
    </div>
  );
}

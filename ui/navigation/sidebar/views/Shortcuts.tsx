import { memo, type ReactNode } from "react";
import { Link } from "react-router";
import { BookUser, Inbox, PenLine } from "lucide-react";
import { translate } from "../../../i18n";
import { totalUnreadOf } from "../../../state/channelStore";
import { draftsBadge, unreadBadge } from "../logic/badges";
import { useChannelState } from "../stores";
import { CounterBadge } from "../../../common/CounterBadge";

const row =
  "mx-2 flex items-center gap-2 rounded-md px-2 py-1 text-sm transition-colors hover:bg-white/5";

function tone(hasCount: boolean) {
  return hasCount ? "text-slate-100" : "text-slate-500 hover:text-slate-300";
}

// The same elements at every render (the unread total changes with every live message): the
// icons are not drawn again.
const UNREAD_ICON = <Inbox />;
const DRAFTS_ICON = <PenLine />;
const DIRECTORY_ICON = <BookUser />;

function Label({ icon, children }: { icon: ReactNode; children: ReactNode }) {
  return (
    <>
      <span className="flex shrink-0 [&>svg]:h-4 [&>svg]:w-4" aria-hidden="true">
        {icon}
      </span>
      <span className="min-w-0 flex-1 truncate text-left">{children}</span>
    </>
  );
}

/** Unread messages, drafts and the directory, always first in the home view. */
export const Shortcuts = memo(function Shortcuts({
  draftCount,
  onOpenDirectory,
}: {
  draftCount: number;
  onOpenDirectory?: () => void;
}) {
  const totalUnread = useChannelState(totalUnreadOf);
  const unread = unreadBadge(totalUnread);

  return (
    <nav data-testid="sidebar-shortcuts" className="mt-2 flex flex-col gap-px">
      <Link
        to="/unread"
        data-testid="shortcut-unread"
        className={`${row} ${tone(unread !== null)}`}
      >
        <Label icon={UNREAD_ICON}>{translate("common.unreadMessages", "Messages non lus")}</Label>
        <CounterBadge content={unread} testId="total-unread-badge" />
      </Link>
      {draftCount > 0 ? (
        <Link to="/drafts" data-testid="shortcut-drafts" className={`${row} ${tone(true)}`}>
          <Label icon={DRAFTS_ICON}>{translate("common.drafts", "Brouillons")}</Label>
          <CounterBadge
            content={draftsBadge(draftCount)}
            tone="quiet"
            testId="drafts-count-badge"
          />
        </Link>
      ) : null}
      {onOpenDirectory ? (
        <button
          type="button"
          data-testid="shortcut-directory"
          onClick={onOpenDirectory}
          className={`${row} ${tone(true)}`}
        >
          <Label icon={DIRECTORY_ICON}>{translate("common.directory", "Annuaire")}</Label>
        </button>
      ) : null}
    </nav>
  );
});

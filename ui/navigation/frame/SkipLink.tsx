import { translate } from "../../i18n";

const LIST = '[data-testid="message-list"]';
const SCROLLER = `${LIST} [data-virtuoso-scroller], ${LIST} [data-message-scroller]`;

/**
 * The first stop of the Tab order: jumps to the open channel's messages (or the main region
 * when no list is shown), so keyboard and screen-reader users skip the rail and sidebar.
 */
export function SkipLink() {
  const jump = (event: React.MouseEvent) => {
    event.preventDefault();
    const target =
      document.querySelector<HTMLElement>(SCROLLER) ??
      document.querySelector<HTMLElement>(LIST) ??
      document.querySelector<HTMLElement>("main");
    if (!target) return;
    // The arrows and page keys scroll whatever holds the focus.
    if (target.tabIndex < 0 && !target.hasAttribute("tabindex")) target.tabIndex = -1;
    target.focus();
  };
  return (
    <a
      href="#main"
      onClick={jump}
      data-testid="skip-to-messages"
      className="sr-only z-[60] rounded-md bg-indigo-600 px-3 py-2 text-sm font-medium text-white focus:not-sr-only focus:fixed focus:top-2 focus:left-2"
    >
      {translate("common.skipToMessages", { defaultValue: "Aller aux messages" })}
    </a>
  );
}

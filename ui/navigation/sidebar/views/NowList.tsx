import { memo, useMemo } from "react";
import { Link } from "react-router";
import { translate } from "../../../i18n";
import type { Channel } from "../../../api/types";
import { buildNowList, type NowItem } from "../logic/nowList";
import { useChannelState } from "../stores";
import { MentionIcon, WaitingMissionIcon } from "./icons";

/** What needs the user now: missions waiting for an answer, then mentions. */
export const NowList = memo(function NowList({ visible }: { visible: readonly Channel[] }) {
  const mentionCounts = useChannelState((state) => state.mentionCounts);
  const items = useMemo(() => buildNowList(visible, mentionCounts), [visible, mentionCounts]);
  if (items.length === 0) return null;

  return (
    <section data-testid="sidebar-now" className="mx-2 mt-3">
      <h2 className="px-1.5 pb-1.5 text-[0.6875rem] font-semibold tracking-wider text-slate-400 uppercase">
        {translate("common.nowSection", "En ce moment")}
      </h2>
      <ul className="flex flex-col gap-1">
        {items.map((item) => (
          <NowEntry
            key={`${item.kind}-${item.channelId}`}
            kind={item.kind}
            channelId={item.channelId}
            title={item.title}
            subtitle={item.subtitle}
          />
        ))}
      </ul>
    </section>
  );
});

// Memoised on its fields: the list is built again for every change of a channel record, and an
// item that reads the same is not drawn again.
const NowEntry = memo(function NowEntry({ kind, channelId, title, subtitle }: NowItem) {
  const Icon = kind === "mission" ? WaitingMissionIcon : MentionIcon;
  return (
    <li>
      <Link
        to={`/channels/${channelId}`}
        data-testid={`now-item-${kind}-${channelId}`}
        className="flex items-start gap-2.5 rounded-lg border border-white/5 bg-white/[0.04] p-2 transition-colors hover:border-white/10 hover:bg-white/[0.08]"
      >
        <span
          aria-hidden="true"
          className={`flex h-7 w-7 shrink-0 items-center justify-center rounded-md ${
            kind === "mission" ? "bg-amber-500/20 text-amber-400" : "bg-red-500/20 text-red-400"
          }`}
        >
          <Icon className="h-4 w-4" />
        </span>
        <span className="min-w-0 flex-1">
          <span className="block truncate text-sm font-semibold text-white">{title}</span>
          {subtitle ? (
            <span className="line-clamp-2 text-xs text-slate-400">{subtitle}</span>
          ) : null}
        </span>
      </Link>
    </li>
  );
});

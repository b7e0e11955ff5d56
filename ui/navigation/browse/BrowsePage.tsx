import { useEffect, useMemo, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { Hash, Search, Users } from "lucide-react";
import type { Channel, Id } from "../../api/types";
import { useApi } from "../../api/context";
import { translate } from "../../i18n";
import { channelStore, useChannelStore } from "../../state/channelStore";
import {
  anchorChannelId,
  directoryEntries,
  discoverPublicChannels,
  filterDirectory,
  type DirectoryEntry,
} from "./channelDirectory";
import { SERVER_SEARCH_DELAY_MS, SERVER_SEARCH_MIN_LENGTH } from "../search/debouncedSearch";

function mergeById(list: readonly Channel[], more: readonly Channel[]): Channel[] {
  const seen = new Set(list.map((c) => c.id));
  return [...list, ...more.filter((c) => !seen.has(c.id))];
}

/** "/browse": the workspace's public channels, filtered as the user types, to join and open. */
export function BrowsePage() {
  const api = useApi();
  const navigate = useNavigate();
  const channels = useChannelStore((s) => s.channels);
  const [others, setOthers] = useState<Channel[]>([]);
  const [loading, setLoading] = useState(true);
  const [filter, setFilter] = useState("");
  const [joining, setJoining] = useState<Id | null>(null);
  const [error, setError] = useState("");
  const field = useRef<HTMLInputElement>(null);

  // Discovery runs once the user's own channels are known (they anchor the server's suggestions).
  const anchor = anchorChannelId(channels);
  const knownIds = useMemo(() => new Set(channels.map((c) => c.id)), [channels]);
  const knownRef = useRef(knownIds);
  knownRef.current = knownIds;
  useEffect(() => {
    if (!anchor) {
      setLoading(false);
      return;
    }
    let live = true;
    setLoading(true);
    discoverPublicChannels(api, anchor, knownRef.current).then(
      (found) => {
        if (!live) return;
        setOthers(found);
        setLoading(false);
      },
      () => {
        if (live) setLoading(false);
      },
    );
    return () => {
      live = false;
    };
  }, [api, anchor]);
  useEffect(() => field.current?.focus(), []);

  // The server's suggestions are capped: a filter also asks for the channels matching it, so a
  // workspace with many channels still finds the one typed.
  useEffect(() => {
    const query = filter.trim();
    if (!anchor || query.length < SERVER_SEARCH_MIN_LENGTH) return;
    let live = true;
    const timer = setTimeout(() => {
      discoverPublicChannels(api, anchor, knownRef.current, query).then(
        (found) => {
          if (live && found.length > 0) setOthers((list) => mergeById(list, found));
        },
        () => undefined,
      );
    }, SERVER_SEARCH_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [api, anchor, filter]);

  const entries = useMemo(() => directoryEntries(channels, others), [channels, others]);
  const shown = useMemo(() => filterDirectory(entries, filter), [entries, filter]);

  const open = (id: Id) => void navigate(`/channels/${id}`);
  const join = async (entry: DirectoryEntry) => {
    if (joining) return;
    setJoining(entry.id);
    setError("");
    try {
      await api.channels.join(entry.id);
      const snapshot = await api.channels.show(entry.id);
      if (snapshot.channel) channelStore.getState().addChannel(snapshot.channel);
      open(entry.id);
    } catch (failure) {
      setError(
        (failure instanceof Error && failure.message) ||
          translate("common.joinError", { defaultValue: "Impossible de rejoindre ce canal" }),
      );
    } finally {
      setJoining(null);
    }
  };

  return (
    <section
      data-testid="browse-page"
      aria-labelledby="browse-title"
      className="flex h-full min-h-0 flex-col bg-white text-slate-900"
    >
      <header className="flex h-12 shrink-0 items-center border-b border-slate-200 px-4">
        <h1 id="browse-title" className="text-base font-semibold">
          {translate("common.browseChannels", { defaultValue: "Parcourir les canaux" })}
        </h1>
      </header>
      <div className="border-b border-slate-100 px-4 py-3">
        <div className="flex items-center gap-2 rounded-lg border border-slate-300 px-3 py-1.5 focus-within:border-indigo-500">
          <Search className="h-4 w-4 text-slate-400" aria-hidden="true" />
          <input
            ref={field}
            value={filter}
            onChange={(e) => setFilter(e.target.value)}
            data-testid="browse-filter"
            aria-label={translate("common.searchChannels", {
              defaultValue: "Rechercher des canaux",
            })}
            placeholder={`${translate("common.searchChannels", { defaultValue: "Rechercher des canaux" })}...`}
            className="min-w-0 flex-1 bg-transparent text-sm outline-none placeholder:text-slate-500"
          />
        </div>
        {error ? (
          <p className="mt-2 text-sm text-red-600" role="alert">
            {error}
          </p>
        ) : null}
      </div>
      {shown.length === 0 ? (
        <div className="flex flex-1 items-center justify-center text-sm text-slate-500">
          <p role="status">
            {loading
              ? translate("common.loading", { defaultValue: "Chargement..." })
              : translate("common.noChannelsFound", { defaultValue: "Aucun canal trouvé" })}
          </p>
        </div>
      ) : (
        <ul className="min-h-0 flex-1 overflow-y-auto py-1" data-testid="browse-list">
          {shown.map((entry) => (
            <li
              key={entry.id}
              data-testid={`browse-entry-${entry.id}`}
              className="flex items-center gap-3 border-b border-slate-100 px-4 py-2.5"
            >
              <Hash className="h-4 w-4 shrink-0 text-slate-500" aria-hidden="true" />
              <div className="min-w-0 flex-1">
                <p className="truncate text-sm font-medium">{entry.name}</p>
                <p className="flex items-center gap-2 text-xs text-slate-600">
                  {entry.memberCount !== null ? (
                    <span className="flex shrink-0 items-center gap-1">
                      <Users className="h-3 w-3" aria-hidden="true" />
                      {memberCountText(entry.memberCount)}
                    </span>
                  ) : null}
                  {entry.topic ? <span className="truncate">{entry.topic}</span> : null}
                </p>
              </div>
              {entry.isMember ? (
                <button
                  type="button"
                  onClick={() => open(entry.id)}
                  aria-label={`${translate("common.open", { defaultValue: "Ouvrir" })} ${entry.name}`}
                  data-testid={`browse-open-${entry.id}`}
                  className="rounded-lg border border-slate-300 px-3 py-1 text-sm text-slate-700 hover:bg-slate-50"
                >
                  {translate("common.open", { defaultValue: "Ouvrir" })}
                </button>
              ) : (
                <button
                  type="button"
                  disabled={joining !== null}
                  onClick={() => void join(entry)}
                  aria-label={`${translate("common.joinChannel", { defaultValue: "Rejoindre" })} ${entry.name}`}
                  data-testid={`browse-join-${entry.id}`}
                  className="rounded-lg bg-indigo-600 px-3 py-1 text-sm font-medium text-white hover:bg-indigo-700 disabled:opacity-50"
                >
                  {joining === entry.id
                    ? "..."
                    : translate("common.joinChannel", { defaultValue: "Rejoindre" })}
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

/** French counts: 0 and 1 take the singular. */
function memberCountText(count: number): string {
  return `${count} ${count <= 1 ? "membre" : "membres"}`;
}

import { useEffect, useMemo, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { Search } from "lucide-react";
import type { ActorSearchHit } from "../../api/types";
import { useApi } from "../../api/context";
import { translate } from "../../i18n";
import { channelStore } from "../../state/channelStore";
import { createConversationSearch, MIN_SEARCH_LENGTH } from "./conversationSearch";
import { DialogShell } from "./DialogShell";
import { HitAvatar, RemoveChipButton } from "./PersonBits";
import { isAgentHit } from "../search/searchResults";

/** Picks people (and agents) and opens the direct conversation with them. */
export function NewDirectMessageDialog({
  open,
  onClose,
  currentUserId,
}: {
  open: boolean;
  onClose: () => void;
  currentUserId: string;
}) {
  // Created when opened and discarded when closed: nothing of the form persists.
  if (!open) return null;
  return <DialogBody onClose={onClose} currentUserId={currentUserId} />;
}

function DialogBody({ onClose, currentUserId }: { onClose: () => void; currentUserId: string }) {
  const api = useApi();
  const navigate = useNavigate();
  const field = useRef<HTMLInputElement>(null);
  const [text, setText] = useState("");
  const [hits, setHits] = useState<ActorSearchHit[]>([]);
  const [picked, setPicked] = useState<ActorSearchHit[]>([]);
  const [searching, setSearching] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");

  const scheduler = useMemo(
    () =>
      createConversationSearch({
        search: (q) => api.me.searchActors(q),
        currentUserId,
        onHits: setHits,
        onSearching: setSearching,
      }),
    [api, currentUserId],
  );
  useEffect(() => {
    scheduler.update(text, picked);
  }, [scheduler, text, picked]);
  useEffect(() => () => scheduler.cancel(), [scheduler]);
  useEffect(() => field.current?.focus(), []);

  const pick = (hit: ActorSearchHit) => {
    setPicked((p) => (p.some((x) => x.id === hit.id) ? p : [...p, hit]));
    setText("");
    setHits([]);
    field.current?.focus();
  };

  const start = async () => {
    if (picked.length === 0 || busy) return;
    setBusy(true);
    setError("");
    try {
      const channel = await api.directs.create(picked.map((p) => p.id));
      channelStore.getState().addChannel(channel);
      onClose();
      void navigate(`/channels/${channel.id}`);
    } catch (failure) {
      setError((failure instanceof Error && failure.message) || "Erreur");
      setBusy(false);
    }
  };

  return (
    <DialogShell
      onClose={onClose}
      testId="new-direct-dialog"
      title={translate("directs.newMessage", { defaultValue: "Nouveau message" })}
      footer={
        <>
          <button
            type="button"
            onClick={onClose}
            className="rounded-lg px-3 py-1.5 text-sm text-slate-300 hover:bg-white/10"
          >
            {translate("common.cancel", { defaultValue: "Annuler" })}
          </button>
          <button
            type="button"
            disabled={picked.length === 0 || busy}
            onClick={() => void start()}
            data-testid="direct-start"
            className="rounded-lg bg-indigo-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-indigo-500 disabled:opacity-50"
          >
            {busy ? "..." : translate("directs.start", { defaultValue: "Démarrer" })}
          </button>
        </>
      }
    >
      <div className="min-h-0 flex-1 overflow-y-auto px-5 py-4">
        <div className="flex flex-wrap items-center gap-1.5 rounded-lg border border-white/15 bg-slate-800 px-2 py-1.5 focus-within:border-indigo-400">
          {picked.map((p) => (
            <span
              key={p.id}
              className="flex items-center gap-1 rounded-full bg-indigo-500/20 py-0.5 pr-1 pl-0.5 text-xs text-indigo-100"
            >
              <HitAvatar hit={p} className="h-4 w-4 rounded-full text-[0.5rem]" />
              {p.displayName}
              <RemoveChipButton
                name={p.displayName}
                onRemove={() => setPicked((list) => list.filter((x) => x.id !== p.id))}
              />
            </span>
          ))}
          <input
            ref={field}
            value={text}
            data-testid="direct-search"
            onChange={(e) => setText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Backspace" && text === "" && picked.length > 0) {
                setPicked((list) => list.slice(0, -1));
              } else if (e.key === "Enter" && hits.length > 0) {
                e.preventDefault();
                pick(hits[0]);
              }
            }}
            placeholder={
              picked.length === 0
                ? translate("directs.searchPlaceholder", {
                    defaultValue: "Rechercher un utilisateur...",
                  })
                : undefined
            }
            aria-label={translate("directs.searchPlaceholder", {
              defaultValue: "Rechercher un utilisateur...",
            })}
            className="min-w-24 flex-1 bg-transparent py-0.5 text-sm text-slate-100 outline-none placeholder:text-slate-400"
          />
        </div>
        <div className="mt-2 max-h-48 overflow-y-auto">
          {searching && hits.length === 0 ? (
            <p className="flex items-center gap-2 px-1 py-2 text-sm text-slate-400">
              <Search className="h-4 w-4 animate-pulse" aria-hidden="true" />
              {translate("common.searching", { defaultValue: "Recherche..." })}
            </p>
          ) : null}
          {!searching && hits.length === 0 && text.length >= MIN_SEARCH_LENGTH ? (
            <p className="px-1 py-2 text-sm text-slate-400">
              {translate("common.noResults", { defaultValue: "Aucun résultat" })}
            </p>
          ) : null}
          {hits.map((hit) => (
            <button
              key={hit.id}
              type="button"
              data-testid={`direct-hit-${hit.id}`}
              onClick={() => pick(hit)}
              className="flex w-full items-center gap-3 rounded-lg px-2 py-1.5 text-left hover:bg-white/10 focus-visible:bg-white/10 focus-visible:outline-none"
            >
              <HitAvatar hit={hit} className="h-8 w-8 rounded-full text-xs" />
              <span className="min-w-0">
                <span className="block truncate text-sm font-medium text-slate-100">
                  {hit.displayName}
                </span>
                {isAgentHit(hit) ? (
                  <span className="block text-xs text-slate-400">Agent</span>
                ) : null}
              </span>
            </button>
          ))}
        </div>
        {error ? (
          <p className="mt-2 text-sm text-red-400" role="alert">
            {error}
          </p>
        ) : null}
      </div>
    </DialogShell>
  );
}

import { useEffect, useRef, useState } from "react";
import { X } from "lucide-react";
import { useApi } from "../../api/context";
import type { ActorSearchHit, Member } from "../../api/types";
import { ActorAvatar } from "../../common/ActorAvatar";
import { CloseButton } from "../../common/CloseButton";
import { translate } from "../../i18n";

const SEARCH_DELAY_MS = 300;

/** Picks people by search and adds them one after the other; a refused one is skipped. */
export function AddPeopleView({
  channelId,
  title,
  subtitle,
  memberIds,
  onAdded,
  onDone,
}: {
  channelId: string;
  title: string;
  subtitle: string;
  memberIds: ReadonlySet<string>;
  onAdded: (member: Member) => void;
  onDone: () => void;
}) {
  const api = useApi();
  const [query, setQuery] = useState("");
  const [hits, setHits] = useState<ActorSearchHit[]>([]);
  const [searching, setSearching] = useState(false);
  const [picked, setPicked] = useState<ActorSearchHit[]>([]);
  const [adding, setAdding] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);

  useEffect(() => {
    const text = query.trim();
    if (!text) {
      setHits([]);
      return;
    }
    let current = true;
    const timer = window.setTimeout(() => {
      setSearching(true);
      api.channels.searchActors(text).then(
        (answer) => {
          if (!current) return;
          setHits(answer ?? []);
          setSearching(false);
        },
        () => {
          if (current) setSearching(false);
        },
      );
    }, SEARCH_DELAY_MS);
    return () => {
      current = false;
      window.clearTimeout(timer);
    };
  }, [query, api]);

  const add = async () => {
    setAdding(true);
    for (const person of picked) {
      try {
        const answer = await api.channels.addMember(channelId, person.id);
        if (answer?.member) onAdded(answer.member);
      } catch {
        // A refused person is skipped; the others are still added.
      }
    }
    setAdding(false);
    setPicked([]);
    onDone();
  };

  return (
    <div className="flex flex-col gap-3" data-testid="add-people">
      <div className="flex items-start justify-between">
        <div>
          <h3 className="font-semibold text-slate-900">{title}</h3>
          <p className="text-xs text-slate-500">{subtitle}</p>
        </div>
        <CloseButton onClick={onDone} />
      </div>
      <div className="flex flex-wrap items-center gap-1 rounded-md border border-slate-300 p-1.5">
        {picked.map((person) => (
          <span
            key={person.id}
            className="flex items-center gap-1 rounded bg-slate-100 py-0.5 pr-1 pl-0.5 text-xs"
          >
            <ActorAvatar
              name={person.displayName}
              actorId={person.id}
              avatarUrl={person.avatarUrl}
              actorType={person.actorType}
              avatarColor={person.avatarColor}
              className="h-4 w-4 rounded text-[8px]"
            />
            {person.displayName}
            <button
              type="button"
              aria-label={translate("common.remove", { defaultValue: "Retirer" })}
              onClick={() => setPicked((list) => list.filter((p) => p.id !== person.id))}
            >
              <X className="h-3 w-3" />
            </button>
          </span>
        ))}
        <input
          ref={field}
          value={query}
          onChange={(event) => setQuery(event.target.value)}
          placeholder={
            picked.length === 0
              ? translate("common.detailsSearchPeople", {
                  defaultValue: "Rechercher des personnes à ajouter...",
                })
              : undefined
          }
          className="min-w-[8rem] flex-1 px-1 text-sm outline-none"
        />
      </div>
      {searching ? <p className="text-sm text-slate-400">...</p> : null}
      {hits.length > 0 ? (
        <ul className="max-h-[12rem] overflow-y-auto rounded-md border border-slate-200">
          {hits.map((hit) => {
            const member = memberIds.has(hit.id);
            const blocked = member || picked.some((p) => p.id === hit.id);
            return (
              <li key={hit.id}>
                <button
                  type="button"
                  disabled={blocked}
                  onClick={() => {
                    setPicked((list) => [...list, hit]);
                    setQuery("");
                    setHits([]);
                    field.current?.focus();
                  }}
                  className="flex w-full items-center gap-2 px-2 py-1.5 text-left text-sm hover:bg-slate-50 disabled:opacity-50"
                >
                  <ActorAvatar
                    name={hit.displayName}
                    actorId={hit.id}
                    avatarUrl={hit.avatarUrl}
                    actorType={hit.actorType}
                    avatarColor={hit.avatarColor}
                    defaultToAgent={Boolean(hit.type?.includes("Agent"))}
                    className="h-8 w-8 rounded-md"
                  />
                  <span className="flex-1 truncate">{hit.displayName}</span>
                  {member ? (
                    <span className="text-xs text-slate-400">
                      {translate("common.detailsAlreadyMember", {
                        defaultValue: "Déjà dans ce canal",
                      })}
                    </span>
                  ) : null}
                </button>
              </li>
            );
          })}
        </ul>
      ) : null}
      {picked.length > 0 ? (
        <button
          type="button"
          disabled={adding}
          onClick={() => void add()}
          className="self-end rounded-md bg-blue-600 px-3 py-1.5 text-sm font-medium text-white disabled:opacity-60"
        >
          {adding ? "..." : translate("common.detailsAddButton", { defaultValue: "Ajouter" })}
        </button>
      ) : null}
    </div>
  );
}

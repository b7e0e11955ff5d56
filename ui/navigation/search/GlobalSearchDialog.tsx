import { memo, useEffect, useId, useMemo, useRef, useState, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { Clock, FileText, MessageSquare, Search, X } from "lucide-react";
import type { ActorSearchHit, Document, MessageSearchHit } from "../../api/types";
import { useApi } from "../../api/context";
import { resolveServerUrl } from "../../api/records";
import { opener } from "../../desktop/services";
import { translate } from "../../i18n";
import { channelStore, useChannelStore } from "../../state/channelStore";
import { ChannelTypeIcon } from "../pages/views/ChannelTypeIcon";
import { DialogShell } from "../dialogs/DialogShell";
import { HitAvatar } from "../dialogs/PersonBits";
import { createDebouncedSearch, deliver } from "./debouncedSearch";
import { clearRecentSearches, readRecentSearches, rememberSearch } from "./recentSearches";
import {
  documentPath,
  documentResults,
  matchChannels,
  messageAddress,
  messageResults,
  moveSelection,
  personResults,
  type ResultType,
  type SearchResult,
} from "./searchResults";

const FOCUS_DELAY_MS = 50;

const GROUP_TITLES: Record<ResultType, [string, string]> = {
  channel: ["common.channels", "Canaux"],
  person: ["common.people", "Personnes"],
  message: ["common.messages", "Messages"],
  document: ["common.documents", "Documents"],
};

export function GlobalSearchDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  // Query, lists and selection live only while the dialog is open.
  if (!open) return null;
  return <SearchBody onClose={onClose} />;
}

function SearchBody({ onClose }: { onClose: () => void }) {
  const api = useApi();
  const navigate = useNavigate();
  const listId = useId();
  const field = useRef<HTMLInputElement>(null);
  const [query, setQuery] = useState("");
  const [selection, setSelection] = useState(0);
  const [people, setPeople] = useState<ActorSearchHit[]>([]);
  const [messages, setMessages] = useState<MessageSearchHit[]>([]);
  const [documents, setDocuments] = useState<Document[]>([]);
  const [recent, setRecent] = useState<string[]>(() => readRecentSearches());
  const channels = useChannelStore((s) => s.channels);

  const peopleSearch = useMemo(
    () =>
      createDebouncedSearch({
        clear: () => setPeople([]),
        fire: (q, isCurrent) =>
          deliver(api.me.searchActors(q, { includeAgents: false }), isCurrent, setPeople, []),
      }),
    [api],
  );
  const contentSearch = useMemo(
    () =>
      createDebouncedSearch({
        clear: () => {
          setMessages([]);
          setDocuments([]);
        },
        fire: (q, isCurrent) => {
          deliver(api.channels.searchMessages(q), isCurrent, setMessages, []);
          deliver(api.channels.searchDocuments(q), isCurrent, setDocuments, []);
        },
      }),
    [api],
  );
  useEffect(() => {
    peopleSearch.update(query);
    contentSearch.update(query);
  }, [query, peopleSearch, contentSearch]);
  useEffect(
    () => () => {
      peopleSearch.cancel();
      contentSearch.cancel();
    },
    [peopleSearch, contentSearch],
  );
  useEffect(() => {
    const timer = setTimeout(() => field.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  const results = useMemo(
    () => [
      ...matchChannels(channels, query),
      ...personResults(people ?? []),
      ...messageResults(messages ?? []),
      ...documentResults(documents ?? []),
    ],
    [channels, query, people, messages, documents],
  );
  // A new set of rows starts again from the first one.
  const count = results.length;
  useEffect(() => setSelection(0), [count]);
  const selected = Math.min(selection, Math.max(count - 1, 0));

  const openResult = (result: SearchResult) => {
    if (query.trim() !== "") rememberSearch(query);
    onClose();
    switch (result.type) {
      case "channel":
        void navigate(`/channels/${result.id}`);
        break;
      case "message":
        void navigate(messageAddress(result.channelId, result.id));
        break;
      case "document":
        void opener.open(resolveServerUrl(documentPath(result.documentId), api.baseUrl));
        break;
      case "person":
        api.directs.create([result.id]).then(
          (conversation) => {
            channelStore.getState().addChannel(conversation);
            void navigate(`/channels/${conversation.id}`);
          },
          () => undefined,
        );
        break;
    }
  };

  const onKeyDown = (event: React.KeyboardEvent<HTMLInputElement>) => {
    switch (event.key) {
      case "ArrowDown":
      case "ArrowUp":
        event.preventDefault();
        setSelection(moveSelection(selected, event.key, count));
        break;
      case "Enter":
        event.preventDefault();
        if (results[selected]) openResult(results[selected]);
        break;
      case "Escape":
        event.preventDefault();
        event.stopPropagation();
        onClose();
        break;
    }
  };

  const blank = query.trim() === "";
  const optionId = (index: number) => `${listId}-option-${index}`;

  return (
    <DialogShell
      onClose={onClose}
      label={translate("common.search", { defaultValue: "Rechercher" })}
      tone="light"
      placement="top"
      width="max-w-[42rem]"
      testId="global-search"
    >
      <div className="flex items-center gap-3 border-b border-slate-200 px-4 py-3">
        <Search className="h-5 w-5 shrink-0 text-slate-400" aria-hidden="true" />
        <input
          ref={field}
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={onKeyDown}
          data-testid="global-search-field"
          role="combobox"
          aria-expanded={!blank && count > 0}
          aria-controls={listId}
          aria-activedescendant={!blank && count > 0 ? optionId(selected) : undefined}
          aria-autocomplete="list"
          aria-label={translate("common.searchFullPlaceholder", {
            defaultValue: "Rechercher des messages, fichiers, personnes...",
          })}
          placeholder={translate("common.searchFullPlaceholder", {
            defaultValue: "Rechercher des messages, fichiers, personnes...",
          })}
          className="min-w-0 flex-1 bg-transparent text-base text-slate-900 outline-none placeholder:text-slate-500"
        />
        <button
          type="button"
          onClick={onClose}
          aria-label={translate("common.close", { defaultValue: "Fermer" })}
          className="rounded p-1 text-slate-500 hover:bg-slate-100 hover:text-slate-800"
        >
          <X className="h-4 w-4" aria-hidden="true" />
        </button>
      </div>
      <div className="max-h-80 overflow-y-auto" data-testid="global-search-results">
        {!blank && count > 0 ? (
          <ResultList
            id={listId}
            results={results}
            selected={selected}
            optionId={optionId}
            onOpen={openResult}
          />
        ) : null}
        {!blank && count === 0 ? (
          <p className="px-4 py-6 text-center text-sm text-slate-500" role="status">
            {translate("common.noResults", { defaultValue: "Aucun résultat" })}
          </p>
        ) : null}
        {blank && recent.length > 0 ? (
          <div className="py-2" data-testid="recent-searches">
            <div className="flex items-center justify-between px-4 py-1">
              <h3 className="text-xs font-semibold tracking-wide text-slate-500 uppercase">
                {translate("common.recentSearches", { defaultValue: "Recherches récentes" })}
              </h3>
              <button
                type="button"
                onClick={() => {
                  clearRecentSearches();
                  setRecent([]);
                }}
                className="rounded px-1.5 text-xs text-indigo-700 hover:bg-indigo-50"
              >
                {translate("common.clearRecent", { defaultValue: "Effacer" })}
              </button>
            </div>
            {recent.map((text) => (
              <button
                key={text}
                type="button"
                onClick={() => {
                  setQuery(text);
                  field.current?.focus();
                }}
                className="flex w-full items-center gap-3 px-4 py-1.5 text-left text-sm text-slate-700 hover:bg-slate-100"
              >
                <Clock className="h-4 w-4 text-slate-400" aria-hidden="true" />
                {text}
              </button>
            ))}
          </div>
        ) : null}
      </div>
      {count > 0 && !blank ? (
        <div className="flex gap-4 border-t border-slate-200 bg-slate-50 px-4 py-2 text-xs text-slate-600">
          <span>
            <kbd className="font-sans">↑↓</kbd>{" "}
            {translate("common.keyboardSelect", { defaultValue: "pour sélectionner" })}
          </span>
          <span>
            <kbd className="font-sans">↵</kbd> open
          </span>
          <span>
            <kbd className="font-sans">esc</kbd> close
          </span>
        </div>
      ) : null}
    </DialogShell>
  );
}

const ResultList = memo(function ResultList({
  id,
  results,
  selected,
  optionId,
  onOpen,
}: {
  id: string;
  results: readonly SearchResult[];
  selected: number;
  optionId: (index: number) => string;
  onOpen: (result: SearchResult) => void;
}) {
  const selectedRow = useRef<HTMLDivElement>(null);
  useEffect(() => {
    selectedRow.current?.scrollIntoView?.({ block: "nearest" });
  }, [selected]);

  const groups: ReactNode[] = [];
  let index = 0;
  for (const type of ["channel", "person", "message", "document"] as const) {
    const rows: ReactNode[] = [];
    for (; index < results.length && results[index].type === type; index += 1) {
      const result = results[index];
      const isSelected = index === selected;
      rows.push(
        <div
          key={`${type}-${result.id}`}
          id={optionId(index)}
          ref={isSelected ? selectedRow : undefined}
          role="option"
          aria-selected={isSelected}
          data-testid={`search-result-${type}-${result.id}`}
          onClick={() => onOpen(result)}
          className={`mx-2 flex cursor-pointer items-center gap-3 rounded-lg px-2 py-1.5 text-sm ${
            isSelected ? "bg-indigo-50 text-indigo-950" : "text-slate-800 hover:bg-slate-100"
          }`}
        >
          <ResultRow result={result} />
        </div>,
      );
    }
    if (rows.length === 0) continue;
    const [key, fallback] = GROUP_TITLES[type];
    const headingId = `${id}-${type}`;
    groups.push(
      <div key={type} role="group" aria-labelledby={headingId} className="py-1">
        <div
          id={headingId}
          role="presentation"
          className="px-4 py-1 text-xs font-semibold tracking-wide text-slate-500 uppercase"
        >
          {translate(key, { defaultValue: fallback })}
        </div>
        {rows}
      </div>,
    );
  }
  return (
    <div id={id} role="listbox" aria-label="Résultats" className="py-1">
      {groups}
    </div>
  );
});

function ResultRow({ result }: { result: SearchResult }) {
  switch (result.type) {
    case "channel":
      return (
        <>
          <ChannelTypeIcon type={result.channelType} />
          <span className="truncate">{result.label}</span>
        </>
      );
    case "person":
      return (
        <>
          <HitAvatar hit={result.hit} className="h-6 w-6 rounded-full text-[0.625rem]" />
          <span className="truncate">{result.label}</span>
        </>
      );
    case "message":
      return (
        <>
          <MessageSquare className="h-4 w-4 shrink-0 text-slate-400" aria-hidden="true" />
          <span className="min-w-0">
            <span className="block truncate">{result.label}</span>
            <span className="block truncate text-xs text-slate-600">{result.subtitle}</span>
          </span>
        </>
      );
    case "document":
      return (
        <>
          <FileText className="h-4 w-4 shrink-0 text-slate-400" aria-hidden="true" />
          <span className="min-w-0">
            <span className="block truncate">{result.label}</span>
            {result.subtitle ? (
              <span className="block truncate text-xs text-slate-600">{result.subtitle}</span>
            ) : null}
          </span>
        </>
      );
  }
}

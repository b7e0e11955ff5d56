// The panel above the composer for attaching a workspace document: search, or browse the
// workspaces and their folders.

import { useEffect, useRef, useState } from "react";
import { ChevronRight, FileText, Folder, Loader2, X } from "lucide-react";
import type { Document, DocumentEntry, DocumentListing } from "../../api/types";
import type { DocumentPlace } from "../../api/resources/channels";
import { translate } from "../../i18n";
import { useDismiss } from "./useDismiss";

export const DOCUMENT_SEARCH_DELAY_MS = 300;

export interface DocumentSource {
  searchDocuments(query: string): Promise<Document[]>;
  browseDocuments(place?: DocumentPlace): Promise<DocumentListing>;
}

interface Props {
  source: DocumentSource;
  onChoose: (doc: Document) => void;
  onClose: () => void;
}

const EMPTY_LISTING: DocumentListing = { breadcrumb: [], entries: [], files: [] };

export function DocumentPicker({ source, onChoose, onClose }: Props) {
  const [tab, setTab] = useState<"search" | "browse">("search");
  const panel = useRef<HTMLDivElement>(null);
  useDismiss(panel, onClose, { escape: true });

  const tabClass = (mine: boolean) =>
    `border-b-2 px-2 py-1.5 text-sm ${
      mine ? "border-indigo-500 font-medium text-slate-900" : "border-transparent text-slate-500"
    }`;

  return (
    <div
      ref={panel}
      data-testid="document-picker"
      className="absolute bottom-full left-0 z-30 mb-2 flex max-h-[24rem] w-[20rem] flex-col rounded-lg border border-slate-200 bg-white shadow-lg"
    >
      <div className="flex items-center gap-1 border-b border-slate-100 px-2">
        <button
          type="button"
          className={tabClass(tab === "search")}
          onClick={() => setTab("search")}
        >
          {translate("common.search", { defaultValue: "Rechercher" })}
        </button>
        <button
          type="button"
          className={tabClass(tab === "browse")}
          onClick={() => setTab("browse")}
        >
          {translate("common.browse", { defaultValue: "Parcourir" })}
        </button>
        <button
          type="button"
          className="ml-auto rounded p-1 text-slate-400 hover:bg-slate-100"
          title={translate("common.close", { defaultValue: "Fermer" })}
          aria-label={translate("common.close", { defaultValue: "Fermer" })}
          onClick={onClose}
        >
          <X className="h-4 w-4" />
        </button>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto">
        {tab === "search" ? (
          <SearchTab source={source} onChoose={onChoose} />
        ) : (
          <BrowseTab source={source} onChoose={onChoose} />
        )}
      </div>
    </div>
  );
}

function DocumentRow({
  doc,
  withPath,
  onChoose,
}: {
  doc: Document;
  withPath: boolean;
  onChoose: (d: Document) => void;
}) {
  return (
    <button
      type="button"
      onClick={() => onChoose(doc)}
      className="flex w-full items-center gap-2 px-3 py-1.5 text-left hover:bg-slate-50"
      data-testid="document-row"
    >
      <FileText className="h-4 w-4 shrink-0 text-blue-500" aria-hidden />
      <span className="min-w-0 flex-1">
        <span className="block truncate text-sm text-slate-800">{doc.name}</span>
        {withPath && doc.path && (
          <span className="block truncate text-xs text-slate-400">{doc.path}</span>
        )}
      </span>
      {doc.contentType && (
        <span className="shrink-0 truncate text-[10px] text-slate-400">{doc.contentType}</span>
      )}
    </button>
  );
}

function SearchTab({
  source,
  onChoose,
}: {
  source: DocumentSource;
  onChoose: (d: Document) => void;
}) {
  const [query, setQuery] = useState("");
  const [results, setResults] = useState<Document[]>([]);
  const [loading, setLoading] = useState(false);

  useEffect(() => {
    if (!query.trim()) {
      setResults([]);
      setLoading(false);
      return;
    }
    // Set when the text changes again or the picker closes: a late answer is ignored.
    let cancelled = false;
    const timer = setTimeout(() => {
      setLoading(true);
      source.searchDocuments(query).then(
        (docs) => {
          if (cancelled) return;
          setResults(docs ?? []);
          setLoading(false);
        },
        () => {
          if (!cancelled) setLoading(false);
        },
      );
    }, DOCUMENT_SEARCH_DELAY_MS);
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
  }, [query, source]);

  const blank = !query.trim();
  return (
    <div>
      <div className="p-2">
        <input
          autoFocus
          value={query}
          onChange={(event) => setQuery(event.target.value)}
          placeholder={translate("common.searchDocuments")}
          aria-label={translate("common.searchDocuments")}
          className="w-full rounded border border-slate-300 px-2 py-1 text-sm outline-none focus:border-indigo-500"
        />
      </div>
      {loading && (
        <div className="flex justify-center py-2 text-slate-400">
          <Loader2 className="h-4 w-4 animate-spin" aria-hidden />
        </div>
      )}
      {blank ? (
        <p className="px-3 pb-3 text-xs text-slate-400">{translate("common.searchDocuments")}</p>
      ) : !loading && results.length === 0 ? (
        <p className="px-3 pb-3 text-xs text-slate-400">{translate("common.composer.noResults")}</p>
      ) : (
        results.map((doc, i) => (
          <DocumentRow key={`${doc.id}-${i}`} doc={doc} withPath onChoose={onChoose} />
        ))
      )}
    </div>
  );
}

function BrowseTab({
  source,
  onChoose,
}: {
  source: DocumentSource;
  onChoose: (d: Document) => void;
}) {
  const [place, setPlace] = useState<DocumentPlace>({});
  const [listing, setListing] = useState<DocumentListing | null>(null);

  useEffect(() => {
    let cancelled = false;
    source.browseDocuments(place).then(
      (answer) => !cancelled && setListing(answer ?? EMPTY_LISTING),
      () => !cancelled && setListing(EMPTY_LISTING),
    );
    return () => {
      cancelled = true;
    };
  }, [place, source]);

  const enter = (entry: DocumentEntry) =>
    setPlace(entry.kind === "workspace" ? { workspaceId: entry.id } : { folderId: entry.id });
  const crumbs = listing?.breadcrumb ?? [];

  return (
    <div>
      <div className="flex flex-wrap items-center gap-0.5 border-b border-slate-100 px-2 py-1.5 text-xs">
        <button
          type="button"
          className="rounded px-1 text-slate-500 hover:bg-slate-100"
          onClick={() => setPlace({})}
        >
          {translate("common.documentsRoot", { defaultValue: "Espaces" })}
        </button>
        {crumbs.map((crumb, i) => (
          <span key={crumb.id} className="flex items-center gap-0.5">
            <ChevronRight className="h-3 w-3 text-slate-300" aria-hidden />
            <button
              type="button"
              className={`rounded px-1 hover:bg-slate-100 ${i === crumbs.length - 1 ? "text-slate-900" : "text-slate-500"}`}
              onClick={() => enter(crumb)}
            >
              {crumb.name}
            </button>
          </span>
        ))}
      </div>
      {listing === null ? (
        <div className="flex justify-center py-3 text-slate-400">
          <Loader2 className="h-4 w-4 animate-spin" aria-hidden />
        </div>
      ) : listing.entries.length === 0 && listing.files.length === 0 ? (
        <p className="px-3 py-3 text-xs text-slate-400">
          {translate("common.documentsEmpty", { defaultValue: "Vide" })}
        </p>
      ) : (
        <>
          {listing.entries.map((entry) => (
            <button
              key={entry.id}
              type="button"
              onClick={() => enter(entry)}
              className="flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm text-slate-800 hover:bg-slate-50"
            >
              <Folder className="h-4 w-4 shrink-0 text-amber-500" aria-hidden />
              <span className="min-w-0 flex-1 truncate">{entry.name}</span>
              <ChevronRight className="h-4 w-4 text-slate-300" aria-hidden />
            </button>
          ))}
          {listing.files.map((doc, i) => (
            <DocumentRow key={`${doc.id}-${i}`} doc={doc} withPath={false} onChoose={onChoose} />
          ))}
        </>
      )}
    </div>
  );
}

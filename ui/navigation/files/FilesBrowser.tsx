import { useEffect, useState } from "react";
import { ChevronRight, FileText, Folder, Layers } from "lucide-react";
import type { DocumentEntry, DocumentListing } from "../../api/types";
import { useApi } from "../../api/context";
import { resolveServerUrl } from "../../api/records";
import { opener } from "../../desktop/services";
import { translate } from "../../i18n";
import { documentPath } from "../search/searchResults";
import { placeOf, type DocumentPlace } from "./documentPlace";

type Listing = DocumentListing | "loading" | "failed";

/** The rail's "Fichiers": the workspace's documents by folder; a file opens in the browser. */
export function FilesBrowser() {
  const api = useApi();
  const [place, setPlace] = useState<DocumentPlace>({});
  const [listing, setListing] = useState<Listing>("loading");

  useEffect(() => {
    let live = true;
    setListing("loading");
    api.channels.browseDocuments(place).then(
      (answer) => {
        if (live) setListing(answer);
      },
      () => {
        if (live) setListing("failed");
      },
    );
    return () => {
      live = false;
    };
  }, [api, place]);

  const go = (entry: DocumentEntry) => setPlace(placeOf(entry));
  const row =
    "flex w-full items-center gap-2 rounded-md px-2 py-1 text-left text-sm text-slate-300 hover:bg-white/5 hover:text-white focus-visible:bg-white/10 focus-visible:outline-none";

  return (
    <nav
      data-testid="sidebar-files"
      aria-label={translate("common.files", "Fichiers")}
      className="flex h-full min-h-0 flex-col"
    >
      <h2 className="px-4 pt-3 pb-1 text-[0.6875rem] font-semibold tracking-wider text-slate-400 uppercase">
        {translate("common.files", "Fichiers")}
      </h2>
      <ol className="flex flex-wrap items-center gap-0.5 px-3 pb-2 text-xs text-slate-400">
        <li>
          <button
            type="button"
            onClick={() => setPlace({})}
            data-testid="files-crumb-root"
            aria-current={place.folderId || place.workspaceId ? undefined : "location"}
            className="rounded px-1 hover:bg-white/10 hover:text-white"
          >
            {translate("common.allWorkspaces", { defaultValue: "Espaces" })}
          </button>
        </li>
        {typeof listing === "object"
          ? listing.breadcrumb.map((crumb, index) => (
              <li key={crumb.id} className="flex items-center gap-0.5">
                <ChevronRight className="h-3 w-3" aria-hidden="true" />
                <button
                  type="button"
                  onClick={() => go(crumb)}
                  data-testid={`files-crumb-${crumb.id}`}
                  aria-current={index === listing.breadcrumb.length - 1 ? "location" : undefined}
                  className="max-w-[9rem] truncate rounded px-1 hover:bg-white/10 hover:text-white"
                >
                  {crumb.name}
                </button>
              </li>
            ))
          : null}
      </ol>
      <div className="min-h-0 flex-1 overflow-y-auto px-2 pb-3">
        {listing === "loading" ? <p className="px-2 text-sm text-slate-500">…</p> : null}
        {listing === "failed" ? (
          <p className="px-2 text-sm text-slate-400" role="alert">
            {translate("common.filesUnavailable", {
              defaultValue: "Impossible de charger les documents",
            })}
          </p>
        ) : null}
        {typeof listing === "object" ? (
          listing.entries.length === 0 && listing.files.length === 0 ? (
            <p className="px-2 text-sm text-slate-500">
              {translate("common.emptyFolder", { defaultValue: "Ce dossier est vide" })}
            </p>
          ) : (
            <ul className="flex flex-col gap-px">
              {listing.entries.map((entry) => (
                <li key={entry.id}>
                  <button
                    type="button"
                    onClick={() => go(entry)}
                    data-testid={`files-entry-${entry.id}`}
                    className={row}
                  >
                    {entry.kind === "workspace" ? (
                      <Layers className="h-4 w-4 shrink-0 text-indigo-300" aria-hidden="true" />
                    ) : (
                      <Folder className="h-4 w-4 shrink-0 text-amber-300" aria-hidden="true" />
                    )}
                    <span className="truncate">{entry.name}</span>
                  </button>
                </li>
              ))}
              {listing.files.map((file) => (
                <li key={file.id}>
                  <button
                    type="button"
                    onClick={() =>
                      void opener.open(resolveServerUrl(documentPath(file.id), api.baseUrl))
                    }
                    data-testid={`files-file-${file.id}`}
                    title={file.path ?? file.name}
                    className={row}
                  >
                    <FileText className="h-4 w-4 shrink-0 text-slate-400" aria-hidden="true" />
                    <span className="truncate">{file.name}</span>
                  </button>
                </li>
              ))}
            </ul>
          )
        ) : null}
      </div>
    </nav>
  );
}

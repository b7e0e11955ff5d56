import { useEffect, useId, useMemo, useRef, useState, type FormEvent, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { Hash, Lock } from "lucide-react";
import type { ActorSearchHit } from "../../api/types";
import { useApi } from "../../api/context";
import { translate } from "../../i18n";
import { channelStore } from "../../state/channelStore";
import { createDebouncedSearch, deliver } from "../search/debouncedSearch";
import { channelNamePreview } from "./channelName";
import { DialogShell } from "./DialogShell";
import { HitAvatar, RemoveChipButton } from "./PersonBits";

type Visibility = "public" | "private";

const field =
  "w-full rounded-lg border border-white/15 bg-slate-800 px-3 py-2 text-sm text-slate-100 placeholder:text-slate-400 focus:border-indigo-400 focus:outline-none";
const label = "mb-1 block text-sm font-medium text-slate-200";

function optional() {
  return (
    <span className="font-normal text-slate-400">
      {" "}
      ({translate("common.optional", { defaultValue: "optionnel" })})
    </span>
  );
}

/** Names a new public or private channel, picks its first members and opens it. */
export function CreateChannelDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  // Created when opened and discarded when closed: nothing of the form persists.
  if (!open) return null;
  return <DialogBody onClose={onClose} />;
}

function DialogBody({ onClose }: { onClose: () => void }) {
  const api = useApi();
  const navigate = useNavigate();
  const ids = useId();
  const nameField = useRef<HTMLInputElement>(null);
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const [visibility, setVisibility] = useState<Visibility>("public");
  const [picked, setPicked] = useState<ActorSearchHit[]>([]);
  const [memberText, setMemberText] = useState("");
  const [hits, setHits] = useState<ActorSearchHit[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");

  const memberSearch = useMemo(
    () =>
      createDebouncedSearch({
        clear: () => setHits([]),
        fire: (q, isCurrent) =>
          deliver(api.me.searchActors(q, { includeAgents: false }), isCurrent, setHits, []),
      }),
    [api],
  );
  useEffect(() => memberSearch.update(memberText), [memberSearch, memberText]);
  useEffect(() => () => memberSearch.cancel(), [memberSearch]);
  useEffect(() => nameField.current?.focus(), []);

  const preview = channelNamePreview(name);
  const pickedIds = new Set(picked.map((p) => p.id));
  const shownHits = (hits ?? []).filter((hit) => !pickedIds.has(hit.id));
  const canCreate = name.trim() !== "" && !busy;

  const pick = (hit: ActorSearchHit) => {
    setPicked((list) => (list.some((p) => p.id === hit.id) ? list : [...list, hit]));
    setMemberText("");
  };

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (!canCreate) return;
    setBusy(true);
    setError("");
    try {
      const channel = await api.channels.create({
        name: name.trim(),
        description: description.trim() || undefined,
        channelType: visibility,
        memberIds: picked.map((p) => p.id),
      });
      channelStore.getState().addChannel(channel);
      onClose();
      void navigate(`/channels/${channel.id}`);
    } catch (failure) {
      setError(
        (failure instanceof Error && failure.message) ||
          translate("channels.createError", { defaultValue: "Erreur lors de la création" }),
      );
      setBusy(false);
    }
  };

  return (
    <DialogShell
      onClose={onClose}
      title={translate("channels.createChannel", { defaultValue: "Créer un canal" })}
      testId="create-channel-dialog"
    >
      <form
        onSubmit={(e) => void submit(e)}
        className="flex min-h-0 flex-1 flex-col"
        data-testid="create-channel-form"
      >
        <div className="min-h-0 flex-1 space-y-4 overflow-y-auto px-5 py-4">
          <div>
            <label htmlFor={`${ids}-name`} className={label}>
              {translate("channels.name", { defaultValue: "Nom" })}
            </label>
            <input
              id={`${ids}-name`}
              ref={nameField}
              value={name}
              onChange={(e) => setName(e.target.value)}
              placeholder="ex: design, marketing..."
              data-testid="create-channel-name"
              className={field}
            />
            {preview ? (
              <p className="mt-1 text-xs text-slate-400" data-testid="create-channel-preview">
                #{preview}
              </p>
            ) : null}
          </div>
          <div>
            <label htmlFor={`${ids}-description`} className={label}>
              {translate("channels.description", { defaultValue: "Description" })}
              {optional()}
            </label>
            <textarea
              id={`${ids}-description`}
              rows={2}
              value={description}
              onChange={(e) => setDescription(e.target.value)}
              data-testid="create-channel-description"
              className={`${field} resize-none`}
            />
          </div>
          <fieldset>
            <legend className={label}>
              {translate("channels.type", { defaultValue: "Type" })}
            </legend>
            <div className="grid grid-cols-2 gap-2" role="radiogroup">
              <TypeCard
                value="public"
                chosen={visibility}
                onChoose={setVisibility}
                icon={<Hash className="h-4 w-4" aria-hidden="true" />}
                title={translate("channels.public", { defaultValue: "Public" })}
                description={translate("channels.publicDesc", {
                  defaultValue: "Tout le monde peut rejoindre",
                })}
              />
              <TypeCard
                value="private"
                chosen={visibility}
                onChoose={setVisibility}
                icon={<Lock className="h-4 w-4" aria-hidden="true" />}
                title={translate("channels.private", { defaultValue: "Privé" })}
                description={translate("channels.privateDesc", {
                  defaultValue: "Sur invitation uniquement",
                })}
              />
            </div>
          </fieldset>
          <div>
            <label htmlFor={`${ids}-members`} className={label}>
              {translate("channels.members", { defaultValue: "Membres" })}
              {optional()}
            </label>
            {picked.length > 0 ? (
              <ul className="mb-2 flex flex-wrap gap-1.5" aria-label="Membres choisis">
                {picked.map((p) => (
                  <li
                    key={p.id}
                    className="flex items-center gap-1 rounded-full bg-indigo-500/20 py-0.5 pr-1 pl-2 text-xs text-indigo-100"
                    data-testid={`create-channel-chip-${p.id}`}
                  >
                    {p.displayName}
                    <RemoveChipButton
                      name={p.displayName}
                      onRemove={() => setPicked((list) => list.filter((x) => x.id !== p.id))}
                    />
                  </li>
                ))}
              </ul>
            ) : null}
            <input
              id={`${ids}-members`}
              value={memberText}
              onChange={(e) => setMemberText(e.target.value)}
              onKeyDown={(e) => {
                // Enter picks the first hit instead of submitting the form.
                if (e.key === "Enter" && shownHits.length > 0) {
                  e.preventDefault();
                  pick(shownHits[0]);
                }
              }}
              placeholder={translate("channels.searchPerson", {
                defaultValue: "Rechercher une personne…",
              })}
              data-testid="create-channel-member-search"
              className={field}
            />
            {shownHits.length > 0 ? (
              <ul className="mt-1 max-h-32 overflow-y-auto rounded-lg border border-white/10 bg-slate-800">
                {shownHits.map((hit) => (
                  <li key={hit.id}>
                    <button
                      type="button"
                      onClick={() => pick(hit)}
                      data-testid={`create-channel-hit-${hit.id}`}
                      className="flex w-full items-center gap-2 px-2 py-1.5 text-left text-sm text-slate-100 hover:bg-white/10 focus-visible:bg-white/10 focus-visible:outline-none"
                    >
                      <HitAvatar hit={hit} className="h-6 w-6 rounded-full text-[0.625rem]" />
                      <span className="truncate">{hit.displayName}</span>
                    </button>
                  </li>
                ))}
              </ul>
            ) : null}
          </div>
          {error ? (
            <p className="text-sm text-red-400" role="alert" data-testid="create-channel-error">
              {error}
            </p>
          ) : null}
        </div>
        <div className="flex justify-end gap-2 border-t border-white/10 px-5 py-3">
          <button
            type="button"
            onClick={onClose}
            className="rounded-lg px-3 py-1.5 text-sm text-slate-300 hover:bg-white/10"
          >
            {translate("common.cancel", { defaultValue: "Annuler" })}
          </button>
          <button
            type="submit"
            disabled={!canCreate}
            data-testid="create-channel-submit"
            className="rounded-lg bg-indigo-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-indigo-500 disabled:opacity-50"
          >
            {busy ? "..." : translate("channels.create", { defaultValue: "Créer" })}
          </button>
        </div>
      </form>
    </DialogShell>
  );
}

function TypeCard({
  value,
  chosen,
  onChoose,
  icon,
  title,
  description,
}: {
  value: Visibility;
  chosen: Visibility;
  onChoose: (value: Visibility) => void;
  icon: ReactNode;
  title: string;
  description: string;
}) {
  const active = value === chosen;
  return (
    <button
      type="button"
      role="radio"
      aria-checked={active}
      data-testid={`create-channel-type-${value}`}
      onClick={() => onChoose(value)}
      onKeyDown={(e) => {
        // Arrows move between the two choices, as in any radio group.
        if (["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown"].includes(e.key)) {
          e.preventDefault();
          const other: Visibility = value === "public" ? "private" : "public";
          onChoose(other);
          const sibling = (e.currentTarget.parentElement?.querySelector(
            `[data-testid="create-channel-type-${other}"]`,
          ) ?? null) as HTMLElement | null;
          sibling?.focus();
        }
      }}
      className={`rounded-lg border p-3 text-left transition-colors ${
        active
          ? "border-indigo-400 bg-indigo-500/15"
          : "border-white/10 bg-slate-800 hover:border-white/25"
      }`}
    >
      <span className="flex items-center gap-1.5 text-sm font-medium text-slate-100">
        {icon}
        {title}
      </span>
      <span className="mt-0.5 block text-xs text-slate-400">{description}</span>
    </button>
  );
}

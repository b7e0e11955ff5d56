import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import type { AgentDirectoryEntry } from "../../api/types";
import { useApi } from "../../api/context";
import { ActorAvatar } from "../../common/ActorAvatar";
import { ModalDialog } from "../../common/ModalDialog";
import { translate } from "../../i18n";
import { channelStore } from "../../state/channelStore";
import { agentExpertise, agentHeadline, agentJobTitle } from "../agents/agentCard";

const t = (key: string, fallback: string) =>
  translate(`common.projectModal.${key}`, { defaultValue: fallback });

/** The new-project dialog opened from the frame. */
export function NewProjectDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  // Created at each opening: nothing typed survives a close.
  if (!open) return null;
  return <DialogBody onClose={onClose} />;
}

function AgentOption({
  agent,
  chosen,
  onChoose,
}: {
  agent: AgentDirectoryEntry;
  chosen: boolean;
  onChoose: () => void;
}) {
  const jobTitle = agentJobTitle(agent);
  const headline = agentHeadline(agent);
  const expertise = agentExpertise(agent, 3);
  return (
    <button
      type="button"
      aria-pressed={chosen}
      onClick={onChoose}
      data-testid="project-agent"
      data-agent-name={agent.displayName}
      className={`flex w-full items-start gap-3 rounded-lg border p-2 text-left ${
        chosen
          ? "border-indigo-500 bg-indigo-50 ring-1 ring-indigo-500"
          : "border-slate-200 hover:bg-slate-50"
      }`}
    >
      <ActorAvatar
        name={agent.displayName}
        actorId={agent.id}
        avatarUrl={agent.avatarUrl}
        actorType={agent.actorType}
        avatarColor={agent.avatarColor}
        defaultToAgent
        className="h-9 w-9 shrink-0 rounded-lg text-sm"
      />
      <span className="min-w-0 flex-1">
        <span className="block truncate text-sm font-semibold text-slate-900">
          {agent.displayName}
        </span>
        {jobTitle ? (
          <span className="block truncate text-xs text-indigo-600">{jobTitle}</span>
        ) : null}
        {headline ? <span className="line-clamp-2 text-xs text-slate-600">{headline}</span> : null}
        {expertise.length > 0 ? (
          <span className="block truncate text-xs text-slate-500">{expertise.join(" · ")}</span>
        ) : null}
      </span>
    </button>
  );
}

function DialogBody({ onClose }: { onClose: () => void }) {
  const api = useApi();
  const navigate = useNavigate();
  const nameField = useRef<HTMLInputElement>(null);
  const [agents, setAgents] = useState<readonly AgentDirectoryEntry[]>([]);
  const [loadingAgents, setLoadingAgents] = useState(true);
  const [agentId, setAgentId] = useState<string | null>(null);
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState("");

  useEffect(() => nameField.current?.focus(), []);
  useEffect(() => {
    let current = true;
    api.agents
      .list()
      .then((list) => {
        if (!current) return;
        setAgents(list);
        if (list.length === 1) setAgentId(list[0].id);
      })
      .catch(() => {
        // Shown as an empty list.
      })
      .finally(() => {
        if (current) setLoadingAgents(false);
      });
    return () => {
      current = false;
    };
  }, [api]);

  const canCreate =
    name.trim() !== "" && description.trim() !== "" && agentId !== null && !creating;

  const create = async () => {
    if (!canCreate || agentId === null) return;
    setCreating(true);
    setError("");
    try {
      const channel = await api.channels.createProjectChannel({
        name: name.trim(),
        description: description.trim(),
        agentId,
      });
      channelStore.getState().addChannel(channel);
      onClose();
      void navigate(`/channels/${channel.id}`);
    } catch (failure) {
      setError(
        (failure instanceof Error && failure.message) || t("error", "Erreur lors de la création"),
      );
      setCreating(false);
    }
  };

  const label = "mb-1 block text-sm font-medium text-slate-700";
  const field =
    "w-full rounded-lg border border-slate-300 px-3 py-2 text-sm focus:border-indigo-500 focus:outline-none";
  return (
    <ModalDialog
      open
      onClose={onClose}
      title={t("title", "Nouveau projet")}
      footer={
        <>
          <button
            type="button"
            onClick={onClose}
            className="rounded-lg px-3 py-1.5 text-sm text-slate-600 hover:bg-slate-200"
          >
            {translate("common.detailsCancel", { defaultValue: "Annuler" })}
          </button>
          <button
            type="button"
            disabled={!canCreate}
            onClick={() => void create()}
            data-testid="project-create"
            className="rounded-lg bg-indigo-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-indigo-700 disabled:opacity-50"
          >
            {creating ? "..." : t("create", "Créer le projet")}
          </button>
        </>
      }
    >
      <form
        className="space-y-4"
        data-testid="new-project-dialog"
        onSubmit={(event) => {
          event.preventDefault();
          void create();
        }}
      >
        <div>
          <span className={label} id="project-agent-label">
            {t("selectAgent", "Agent")}
          </span>
          <div
            role="group"
            aria-labelledby="project-agent-label"
            className="max-h-[13rem] space-y-1.5 overflow-y-auto"
          >
            {loadingAgents ? (
              <p className="animate-pulse text-sm text-slate-400">...</p>
            ) : agents.length === 0 ? (
              <p className="text-sm text-slate-500">
                {translate("agentModal.noAgents", { defaultValue: "Aucun agent disponible" })}
              </p>
            ) : (
              agents.map((agent) => (
                <AgentOption
                  key={agent.id}
                  agent={agent}
                  chosen={agent.id === agentId}
                  onChoose={() => setAgentId(agent.id)}
                />
              ))
            )}
          </div>
        </div>
        <label className="block">
          <span className={label}>{t("projectName", "Nom du projet")}</span>
          <input
            ref={nameField}
            value={name}
            onChange={(e) => setName(e.target.value)}
            placeholder={t("namePlaceholder", "Ex : Bail commercial - 12 rue de la Paix")}
            className={field}
            data-testid="project-name"
          />
        </label>
        <label className="block">
          <span className={label}>
            {t("projectDescription", "Décrivez ce dont vous avez besoin")}
          </span>
          <textarea
            rows={4}
            value={description}
            onChange={(e) => setDescription(e.target.value)}
            placeholder={t(
              "descriptionPlaceholder",
              "Ex : Je dois rédiger un bail commercial pour un local au 12 rue de la Paix...",
            )}
            className={`${field} resize-none`}
            data-testid="project-description"
          />
        </label>
        {error ? (
          <p role="alert" className="text-sm text-red-600">
            {error}
          </p>
        ) : null}
      </form>
    </ModalDialog>
  );
}

import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { Brain, FileText, Link2, MessageCircle, Users } from "lucide-react";
import type { AgentDirectoryEntry } from "../../api/types";
import { useApi } from "../../api/context";
import { ActorAvatar } from "../../common/ActorAvatar";
import { ModalDialog } from "../../common/ModalDialog";
import { translate } from "../../i18n";
import { channelStore } from "../../state/channelStore";
import { agentExpertise, agentHeadline, agentJobTitle, agentToolCount } from "./agentCard";

const t = (key: string, fallback: string, options: Record<string, unknown> = {}) =>
  translate(`common.agentModal.${key}`, { defaultValue: fallback, ...options });

const FEATURES = [
  {
    icon: Brain,
    tile: "bg-purple-100 text-purple-700",
    key: "featureMemory",
    fallback: "Mémoire persistante entre les conversations",
  },
  {
    icon: FileText,
    tile: "bg-blue-100 text-blue-700",
    key: "featureDocs",
    fallback: "Recherche dans les documents de votre espace de travail",
  },
  {
    icon: Users,
    tile: "bg-green-100 text-green-700",
    key: "featureMentions",
    fallback: "Peut mentionner d'autres utilisateurs et agents",
  },
  {
    icon: Link2,
    tile: "bg-amber-100 text-amber-700",
    key: "featureCollab",
    fallback: "Collaboration inter-agents pour des tâches complexes",
  },
] as const;

function AgentCard({
  agent,
  starting,
  onStart,
}: {
  agent: AgentDirectoryEntry;
  starting: boolean;
  onStart: () => void;
}) {
  const jobTitle = agentJobTitle(agent);
  const headline = agentHeadline(agent);
  const expertise = agentExpertise(agent, 4);
  const tools = agentToolCount(agent);
  return (
    <li
      className="flex items-start gap-3 rounded-lg border border-slate-200 p-3"
      data-testid="agent-card"
      data-agent-name={agent.displayName}
    >
      <ActorAvatar
        name={agent.displayName}
        actorId={agent.id}
        avatarUrl={agent.avatarUrl}
        actorType={agent.actorType}
        avatarColor={agent.avatarColor}
        defaultToAgent
        className="h-10 w-10 shrink-0 rounded-lg text-sm"
      />
      <div className="min-w-0 flex-1">
        {/* The button sits beside the name and title only, so the description and the
            expertise below use the card's whole width. */}
        <div className="flex items-start gap-2">
          <div className="min-w-0 flex-1">
            <div className="flex min-w-0 items-center gap-2">
              <span
                data-testid="agent-name"
                className="min-w-0 shrink truncate font-semibold text-slate-900"
              >
                {agent.displayName}
              </span>
              {agent.model ? (
                <span className="max-w-[7rem] min-w-0 shrink-[3] truncate rounded bg-slate-100 px-1.5 font-mono text-[0.65rem] text-slate-600">
                  {agent.model}
                </span>
              ) : null}
            </div>
            {jobTitle ? <p className="truncate text-sm text-indigo-600">{jobTitle}</p> : null}
          </div>
          <button
            type="button"
            onClick={onStart}
            disabled={starting}
            data-testid="agent-start"
            className="flex shrink-0 items-center gap-1 rounded-md bg-indigo-600 px-2.5 py-1 text-xs font-medium whitespace-nowrap text-white hover:bg-indigo-700 disabled:opacity-60"
          >
            <MessageCircle aria-hidden className="h-3.5 w-3.5" />
            {starting ? "..." : t("startChat", "Démarrer une conversation")}
          </button>
        </div>
        {headline ? <p className="mt-0.5 line-clamp-2 text-sm text-slate-600">{headline}</p> : null}
        {expertise.length > 0 ? (
          <div className="mt-1.5 flex flex-wrap gap-1">
            {expertise.map((e, i) => (
              <span
                key={`${i}-${e}`}
                className="max-w-[10rem] truncate rounded bg-indigo-50 px-1.5 py-0.5 text-xs text-indigo-700"
              >
                {e}
              </span>
            ))}
          </div>
        ) : tools > 0 ? (
          <p className="mt-1 text-xs text-slate-500">
            {t("tools", `${tools} outils`, { count: tools })}
          </p>
        ) : null}
      </div>
    </li>
  );
}

/** The agents directory opened from the header bar: presents the agents, starts a conversation. */
export function AgentsDirectory({ open, onClose }: { open: boolean; onClose: () => void }) {
  const api = useApi();
  const navigate = useNavigate();
  const [agents, setAgents] = useState<readonly AgentDirectoryEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const [startingId, setStartingId] = useState<string | null>(null);
  // The guard must hold between two clicks that come before React redraws.
  const starting = useRef(false);

  useEffect(() => {
    if (!open) return;
    let current = true;
    setLoading(true);
    api.agents
      .list()
      .then((list) => {
        if (current) setAgents(list);
      })
      .catch(() => {
        // Keeps what was shown before.
      })
      .finally(() => {
        if (current) setLoading(false);
      });
    return () => {
      current = false;
    };
  }, [open, api]);

  const start = async (agent: AgentDirectoryEntry) => {
    if (starting.current) return;
    starting.current = true;
    setStartingId(agent.id);
    try {
      const channel = await api.directs.create([agent.id]);
      channelStore.getState().addChannel(channel);
      onClose();
      void navigate(`/channels/${channel.id}`);
    } catch {
      // The dialog stays as it was; the user can try again.
    } finally {
      starting.current = false;
      setStartingId(null);
    }
  };

  return (
    <ModalDialog open={open} onClose={onClose} size="lg" title={t("title", "Agents IA")}>
      <div data-testid="agents-directory" className="space-y-4">
        <p className="text-sm text-slate-600">
          {t("subtitle", "Activez un agent intelligent dans vos conversations")}
        </p>
        <div className="grid grid-cols-2 gap-2">
          {FEATURES.map(({ icon: Icon, tile, key, fallback }) => (
            <div
              key={key}
              className="flex items-center gap-2 rounded-lg bg-slate-50 p-2 text-xs text-slate-700"
            >
              <span
                className={`flex h-7 w-7 shrink-0 items-center justify-center rounded-md ${tile}`}
              >
                <Icon aria-hidden className="h-4 w-4" />
              </span>
              {t(key, fallback)}
            </div>
          ))}
        </div>
        {loading ? (
          <ul className="space-y-2" aria-busy="true">
            {[0, 1, 2].map((i) => (
              <li
                key={i}
                className="flex animate-pulse items-center gap-3 rounded-lg border border-slate-100 p-3"
              >
                <span className="h-10 w-10 rounded-lg bg-slate-200" />
                <span className="flex-1 space-y-2">
                  <span className="block h-3 w-1/3 rounded bg-slate-200" />
                  <span className="block h-3 w-2/3 rounded bg-slate-200" />
                </span>
              </li>
            ))}
          </ul>
        ) : agents.length === 0 ? (
          <p className="py-6 text-center text-sm text-slate-500">
            {t("noAgents", "Aucun agent disponible")}
          </p>
        ) : (
          <ul className="space-y-2">
            {agents.map((agent) => (
              <AgentCard
                key={agent.id}
                agent={agent}
                starting={startingId === agent.id}
                onStart={() => void start(agent)}
              />
            ))}
          </ul>
        )}
      </div>
    </ModalDialog>
  );
}

// A mission's events as the server sends them, for the mission benchmarks: the mix of a long
// run (thinking, tools and their results, plans, agent messages with prepared replies,
// sub-agents, metrics, log lines, status changes).
import type { MissionEvent } from "../controller/missionEvents";

const START = Date.UTC(2026, 11, 15, 9, 0, 0);

export function benchEvent(seq: number, run = "run-1"): MissionEvent {
  const base: MissionEvent = {
    type: "log",
    seq,
    run_id: run,
    at: new Date(START + seq * 4_000).toISOString(),
  };
  switch (seq % 12) {
    case 0:
      return {
        ...base,
        type: "thinking",
        message: `Je vérifie le point ${seq} avant de continuer.`,
      };
    case 1:
    case 5:
      return {
        ...base,
        type: "tool",
        title: "Recherche web",
        name: "web_search",
        input: JSON.stringify({ q: `facturation électronique ${seq}`, max: 10 }),
        tool_use_id: `toolu_${seq}`,
      };
    case 2:
    case 6:
      return {
        ...base,
        type: "tool_result",
        tool_use_id: `toolu_${seq - 1}`,
        is_error: seq % 7 === 0,
        summary: `${seq % 13} résultats pertinents`,
      };
    case 3:
      return {
        ...base,
        type: "message",
        role: "assistant",
        message:
          `## Étape ${seq}\n\nJ'ai comparé **trois offres** et relevé les écarts :\n\n` +
          `- tarif d'entrée : 29 € HT\n- engagement : 12 mois\n\n` +
          `<reponse>Bonjour,\n\nVoici le point d'étape ${seq}.\n\nBien cordialement</reponse>` +
          `<copie>direction@exemple.fr; compta@exemple.fr</copie>`,
      };
    case 4:
      return {
        ...base,
        type: "todos",
        todos: [
          { content: "Identifier les concurrents", status: "completed" },
          {
            content: "Comparer les offres",
            activeForm: "Comparaison des offres",
            status: "in_progress",
          },
          { content: "Rédiger la synthèse", status: "pending" },
        ],
      };
    case 7:
      return {
        ...base,
        type: "message",
        role: "user",
        by: "Camille Martin",
        message: `D'accord pour le point ${seq}.`,
      };
    case 8:
      return {
        ...base,
        type: "subagent",
        subagent_type: "recherche",
        description: "Vérification croisée",
        prompt: `Vérifie les sources du point ${seq}.`,
        tool_use_id: `sub_${seq}`,
      };
    case 9:
      return {
        ...base,
        type: "metrics",
        duration_ms: 60_000 + seq,
        active_ms: 40_000,
        num_turns: seq,
        input_tokens: 18_000 + seq,
        output_tokens: 2_900,
      };
    case 10:
      return { ...base, type: "status", status: "running" };
    default:
      return { ...base, type: "log", level: "info", message: `Ligne de journal ${seq}` };
  }
}

export const benchBacklog = (count: number, run = "run-1"): MissionEvent[] =>
  Array.from({ length: count }, (_, i) => benchEvent(i + 1, run));

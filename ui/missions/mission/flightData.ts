// Figures of the flight panel derived from the mission's events: telemetry, sub-agents, tool
// counts, the "now" label, and the texts for durations, counts and file sizes.

import type { MissionEvent } from "../controller/missionEvents";
import { FLIGHT_SIZE_UNITS, formatFileSize } from "../../common/formatFileSize";
import { NARRATIVE_TYPES } from "./narrative";

/** Every event the narrative does not tell, in order. */
export const technicalEvents = (events: readonly MissionEvent[]) =>
  events.filter((e) => !NARRATIVE_TYPES.has(e.type));

export function toolCounts(technical: readonly MissionEvent[]): { calls: number; errors: number } {
  let calls = 0;
  let errors = 0;
  for (const e of technical) {
    if (e.type === "tool") calls++;
    else if (e.type === "tool_result" && e.is_error === true) errors++;
  }
  return { calls, errors };
}

export function durationText(ms: unknown): string {
  if (typeof ms !== "number" || !Number.isFinite(ms)) return "—";
  const s = Math.max(0, Math.round(ms / 1000));
  if (s < 60) return `${s} s`;
  const m = Math.floor(s / 60);
  const r = s % 60;
  if (m < 60) return r === 0 ? `${m} min` : `${m} min ${r} s`;
  const h = Math.floor(m / 60);
  const rm = m % 60;
  return rm === 0 ? `${h} h` : `${h} h ${rm} min`;
}

const plain = new Intl.NumberFormat("fr-FR", { maximumFractionDigits: 1 });
const compact = new Intl.NumberFormat("fr-FR", { notation: "compact", maximumFractionDigits: 1 });

export function countText(value: unknown): string {
  if (typeof value !== "number" || !Number.isFinite(value)) return "—";
  return value >= 1000 ? compact.format(value) : plain.format(value);
}

export function fileSizeText(bytes: number): string {
  return formatFileSize(bytes, FLIGHT_SIZE_UNITS);
}

export interface SubagentSummary {
  id: string;
  description: string;
  type: string;
  status: "running" | "done" | "error";
  activity: number;
}

export function subagents(events: readonly MissionEvent[]): SubagentSummary[] {
  const byId = new Map<string, SubagentSummary>();
  for (const e of events) {
    if (e.type !== "subagent" || typeof e.tool_use_id !== "string") continue;
    const description =
      typeof e.description === "string" && e.description ? e.description : "Sous-agent";
    const type = typeof e.subagent_type === "string" ? e.subagent_type : "";
    const known = byId.get(e.tool_use_id);
    if (known) Object.assign(known, { description, type });
    else
      byId.set(e.tool_use_id, {
        id: e.tool_use_id,
        description,
        type,
        status: "running",
        activity: 0,
      });
  }
  for (const e of events) {
    const parent =
      typeof e.parent_tool_use_id === "string" ? byId.get(e.parent_tool_use_id) : undefined;
    if (parent) parent.activity++;
    const own =
      e.type === "tool_result" && typeof e.tool_use_id === "string"
        ? byId.get(e.tool_use_id)
        : undefined;
    if (own) own.status = e.is_error === true ? "error" : "done";
  }
  return [...byId.values()];
}

export function lastMetrics(events: readonly MissionEvent[]): MissionEvent | null {
  for (let i = events.length - 1; i >= 0; i--) if (events[i].type === "metrics") return events[i];
  return null;
}

/** What the agent is doing now, from the newest tool, thinking or sub-agent event. */
export function nowLabel(events: readonly MissionEvent[], active: boolean): string | null {
  if (!active) return null;
  for (let i = events.length - 1; i >= 0; i--) {
    const e = events[i];
    if (e.type === "tool") {
      return (
        (typeof e.title === "string" && e.title) ||
        (typeof e.name === "string" && e.name) ||
        "Outil"
      );
    }
    if (e.type === "thinking") return "Réflexion…";
    if (e.type === "subagent") {
      return `Sous-agent ${typeof e.subagent_type === "string" ? e.subagent_type : ""}`.trim();
    }
  }
  return null;
}

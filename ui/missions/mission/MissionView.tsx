import type { MissionViewProps } from "./missionViewProps";

/** The view of a mission channel (its conversation, steps and interactions). */
export function MissionView(_props: MissionViewProps) {
  return null;
}

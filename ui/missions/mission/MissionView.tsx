/** The view of a mission channel (its conversation, steps and interactions). */
export function MissionView(_props: { missionId: string; channelId: string }) {
  return null;
}

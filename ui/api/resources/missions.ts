import type { ApiClient } from "../client";
import { apiPath } from "../paths";
import type {
  DeliverablesAnswer,
  Id,
  InteractionAnswer,
  MissionState,
  MissionStreamSnapshot,
  WakeAnswer,
} from "../types";

export type MissionsResource = ReturnType<typeof missionsResource>;

export function missionsResource(client: ApiClient) {
  const mission = (id: Id) => apiPath`/missions/${id}`;

  return {
    show: (missionId: Id) => client.get<MissionState>(mission(missionId)),

    stream: (missionId: Id) => client.get<MissionStreamSnapshot>(`${mission(missionId)}/stream`),

    sendInput: async (missionId: Id, text: string) => {
      await client.post(`${mission(missionId)}/inputs`, { text });
    },

    /** `answer` is the record the mission controller builds for the interaction's kind. */
    respondInteraction: (missionId: Id, interactionId: string, answer: object) =>
      client.post<InteractionAnswer>(
        apiPath`/missions/${missionId}/interactions/${interactionId}/respond`,
        answer,
      ),

    cancel: async (missionId: Id) => {
      await client.post(`${mission(missionId)}/cancel`);
    },

    /** Without a text the request carries no body at all. */
    wake: (missionId: Id, text?: string) =>
      client.post<WakeAnswer>(`${mission(missionId)}/wake`, text ? { text } : undefined),

    deliverables: (missionId: Id) =>
      client.get<DeliverablesAnswer>(`${mission(missionId)}/deliverables`),
  };
}

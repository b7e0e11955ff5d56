// The actions a project's ticket list raises, and the requests that carry them out.

import type { ApiResources } from "../../api/resources";

export type ProjectAction = "approve" | "modify" | "reject" | "pause" | "cancel";

/** Raised by the ticket list with the project it is about; the channel page sends it. */
export type ProjectActionHandler = (action: string, projectId: string) => void;

/**
 * The actions the server carries out. Pausing and cancelling a running project have no
 * request, so their buttons are not offered as working controls.
 */
export const SERVER_PROJECT_ACTIONS: readonly ProjectAction[] = ["approve", "modify", "reject"];

/**
 * Sends the request for `action` on the project of `channelId`; unknown actions do nothing.
 * A failure is swallowed: the new state arrives with the next live update or load anyway.
 */
export async function runProjectAction(
  api: Pick<ApiResources, "channels">,
  channelId: string,
  action: string,
  projectId: string,
): Promise<void> {
  const send =
    action === "approve"
      ? api.channels.approveProject
      : action === "modify"
        ? api.channels.modifyProject
        : action === "reject"
          ? api.channels.rejectProject
          : undefined;
  if (!send) return;
  try {
    await send(channelId, projectId);
  } catch {
    // Silent for the user by design; the next update shows the real state.
  }
}

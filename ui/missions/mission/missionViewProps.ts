import type { BlockInteraction } from "../../channel/blocks/interaction";
import type { Message } from "../../api/types";

/** The person using the app, as the mission view draws their own messages. */
export interface MissionViewUser {
  id: string;
  displayName: string;
  avatarUrl?: string | null;
  actorType?: string | null;
  avatarColor?: string | null;
}

/** What the channel page hands to the view of a mission channel. */
export interface MissionViewProps {
  missionId: string;
  /** `agent_name` of the channel's mission link. */
  agentName?: string | null;
  /** The channel's creator is the mission's agent. */
  agentId?: string | null;
  agentAvatarUrl?: string | null;
  agentActorType?: string | null;
  agentAvatarColor?: string | null;
  currentUser?: MissionViewUser | null;
  /** `site_url` of the mission link. */
  siteUrl?: string | null;
  /** Without it the view offers a plain message box instead of the channel composer. */
  channelId?: string;
  /**
   * The channel's loaded messages; the view derives its fallback narrative and the pending
   * invitation prompts from them.
   */
  channelMessages?: readonly Message[];
  /** The channel page's handler for interactive blocks of invitation prompts. */
  onBlockInteraction?: BlockInteraction;
}

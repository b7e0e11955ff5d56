import type { Profile } from "../../api/types";
import { FALLBACK_USER_NAME } from "../../api/records";

export interface CurrentUser {
  id: string;
  firstName: string;
  lastName: string;
  displayName: string;
  email: string;
  avatarUrl: string | null;
  actorType: string | null;
  avatarColor: string | null;
}

export function currentUserFrom(profile: Profile | null): CurrentUser {
  return {
    id: profile?.id ?? "",
    firstName: profile?.firstName ?? "",
    lastName: profile?.lastName ?? "",
    displayName: profile?.displayName || profile?.email || FALLBACK_USER_NAME,
    email: profile?.email ?? "",
    avatarUrl: profile?.avatarUrl ?? null,
    actorType: profile?.actorType ?? null,
    avatarColor: profile?.avatarColor ?? null,
  };
}

import { Crown, Shield } from "lucide-react";
import { ActorAvatar } from "../../common/ActorAvatar";
import { useOwnPresence } from "../../common/ownPresence";
import { PresenceDot } from "../../common/PresenceDot";
import type { PresentedMember } from "../../state/groupMembers";

const DOT_CLASS = "absolute -right-0.5 -bottom-0.5 ring-2 ring-white";

/**
 * A member with avatar, presence and role mark; `avatarClass` sizes the avatar. The user's own row
 * (`self`) shows their own presence, which knows when the connection is down.
 */
export function MemberRow({
  member,
  avatarClass,
  self = false,
  onClick,
  trailing,
}: {
  member: PresentedMember;
  avatarClass: string;
  self?: boolean;
  onClick?: () => void;
  trailing?: React.ReactNode;
}) {
  const body = (
    <>
      <span className="relative shrink-0">
        <ActorAvatar
          name={member.name}
          actorId={member.id}
          avatarUrl={member.avatarUrl}
          actorType={member.actorType}
          avatarColor={member.avatarColor}
          defaultToAgent={member.isAgent}
          className={avatarClass}
        />
        {self ? (
          <OwnPresenceDot />
        ) : (
          <PresenceDot state={member.online ? "online" : "offline"} className={DOT_CLASS} />
        )}
      </span>
      <span className="min-w-0 flex-1 truncate text-sm text-slate-800">{member.name}</span>
      {member.role === "owner" ? (
        <Crown className="h-3.5 w-3.5 text-amber-500" aria-label="Owner">
          <title>Owner</title>
        </Crown>
      ) : member.role === "admin" ? (
        <Shield className="h-3.5 w-3.5 text-blue-500" aria-label="Admin">
          <title>Admin</title>
        </Shield>
      ) : null}
    </>
  );
  return (
    <li
      className="flex items-center gap-2 rounded-md px-2 py-1 hover:bg-slate-50"
      data-testid="member-row"
    >
      {onClick ? (
        <button
          type="button"
          onClick={onClick}
          className="flex min-w-0 flex-1 items-center gap-2 text-left"
        >
          {body}
        </button>
      ) : (
        <span className="flex min-w-0 flex-1 items-center gap-2">{body}</span>
      )}
      {trailing}
    </li>
  );
}

function OwnPresenceDot() {
  return <PresenceDot state={useOwnPresence()} className={DOT_CLASS} />;
}

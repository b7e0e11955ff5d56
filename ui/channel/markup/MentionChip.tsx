import { FileText, Hash, User } from "lucide-react";
import type { ReactNode } from "react";
import { Link, useInRouterContext } from "react-router";
import type { MentionKind } from "./mentionTokens";

const CHIP_BASE =
  "not-prose inline-flex items-center gap-0.5 rounded px-1 py-0.5 align-baseline text-sm font-medium leading-none no-underline";

const CHIP_COLOURS: Record<MentionKind, string> = {
  actor: "cursor-pointer bg-indigo-50 text-indigo-700 hover:bg-indigo-100",
  channel: "bg-blue-50 text-blue-700 hover:bg-blue-100",
  doc: "bg-green-50 text-green-700 hover:bg-green-100",
};

const ICON_CLASS = "h-3 w-3 shrink-0";

const ICONS: Record<MentionKind, ReactNode> = {
  actor: <User className={ICON_CLASS} aria-hidden="true" />,
  channel: <Hash className={ICON_CLASS} aria-hidden="true" />,
  doc: <FileText className={ICON_CLASS} aria-hidden="true" />,
};

type MentionChipProps = {
  kind: MentionKind;
  id: string;
  label: string;
  /** Inside a link a chip must not be a link itself; it then shows as a plain label. */
  insideLink?: boolean;
};

export function MentionChip({ kind, id, label, insideLink = false }: MentionChipProps) {
  const className = `${CHIP_BASE} ${CHIP_COLOURS[kind]}`;
  const content = (
    <>
      {ICONS[kind]}
      {label}
    </>
  );
  if (kind === "actor" || insideLink) {
    return (
      <span className={className} data-mention-chip={kind} data-id={id}>
        {content}
      </span>
    );
  }
  if (kind === "channel") {
    return (
      <ChannelLink to={`/channels/${id}`} className={className} id={id}>
        {content}
      </ChannelLink>
    );
  }
  // The application's link handling opens document paths in the system browser.
  return (
    <a
      href={`/documents/files/${id}`}
      target="_blank"
      rel="noopener noreferrer"
      className={className}
      data-mention-chip={kind}
      data-id={id}
    >
      {content}
    </a>
  );
}

type ChannelLinkProps = { to: string; className: string; id: string; children: ReactNode };

// Channel chips navigate inside the application; without a router (previews, tests) they stay
// ordinary links.
function ChannelLink({ to, className, id, children }: ChannelLinkProps) {
  const routed = useInRouterContext();
  const shared = { className, "data-mention-chip": "channel", "data-id": id };
  if (!routed) {
    return (
      <a href={to} {...shared}>
        {children}
      </a>
    );
  }
  return (
    <Link to={to} {...shared}>
      {children}
    </Link>
  );
}

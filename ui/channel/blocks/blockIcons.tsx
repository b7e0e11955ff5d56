import {
  AlertCircle,
  AlertTriangle,
  CheckCircle2,
  Circle,
  Clock,
  Eye,
  Info,
  Loader2,
  MessageSquare,
  Settings,
  Tag,
  UserPlus,
  Users,
  Workflow,
  XCircle,
  type LucideIcon,
} from "lucide-react";
import type { ReactNode } from "react";

const SECTION_ICONS: Record<string, [LucideIcon, string]> = {
  "check-circle": [CheckCircle2, "text-green-600"],
  loader: [Loader2, "animate-spin text-indigo-600"],
  clock: [Clock, "text-amber-500"],
  "x-circle": [XCircle, "text-red-600"],
  "alert-triangle": [AlertTriangle, "text-orange-500"],
  circle: [Circle, "text-gray-300"],
};

/** The status icon drawn before a section's text, or nothing for other names. */
export function sectionIcon(name: string): ReactNode {
  if (!Object.hasOwn(SECTION_ICONS, name)) return null;
  const [Icon, colour] = SECTION_ICONS[name];
  return <Icon className={`h-4 w-4 shrink-0 ${colour}`} aria-hidden data-icon={name} />;
}

const CONTEXT_ICONS: Record<string, LucideIcon> = {
  "user-plus": UserPlus,
  users: Users,
  eye: Eye,
  clock: Clock,
  "check-circle": CheckCircle2,
  "alert-circle": AlertCircle,
  info: Info,
  tag: Tag,
  settings: Settings,
  "message-square": MessageSquare,
  workflow: Workflow,
};

/** The small grey icon of a context item, or nothing for other names. */
export function contextIcon(name: string): ReactNode {
  if (!Object.hasOwn(CONTEXT_ICONS, name)) return null;
  const Icon = CONTEXT_ICONS[name];
  return <Icon className="h-3 w-3 shrink-0 text-gray-400" aria-hidden data-icon={name} />;
}

import { memo, useEffect, useRef, useState, type ReactNode } from "react";
import {
  Bell,
  BellOff,
  Info,
  MoreVertical,
  Pin,
  Search,
  Settings,
  Star,
  Users,
} from "lucide-react";
import type { Channel, NotificationPreference } from "../../api/types";
import { isFavoriteChannel, notificationPreferenceOf } from "../../api/records";
import { ChannelTypeIcon } from "../../common/ChannelTypeIcon";
import { translate } from "../../i18n";

export type SidePanel = "members" | "pins" | null;

/** What the bar shows of a channel: a live message changes the record, none of these. */
const SHOWN_FIELDS = [
  "channelType",
  "name",
  "topic",
  "isFavorite",
  "notificationPreference",
] as const satisfies readonly (keyof Channel)[];
export type HeaderChannel = Pick<Channel, (typeof SHOWN_FIELDS)[number]>;

export interface ChannelHeaderProps {
  channel: HeaderChannel;
  memberCount?: number | null;
  sidePanel: SidePanel;
  onPanelToggle?: (panel: SidePanel) => void;
  onMuteToggle?: (level: NotificationPreference) => Promise<boolean> | boolean;
  onFavoriteToggle?: () => Promise<boolean> | boolean;
  onLeave?: () => void;
  onDetailsClick?: () => void;
  onSearchClick?: () => void;
}

/** Flips at once, runs the action, flips back when it answers false. */
function useOptimisticFlag(
  stored: boolean,
): [boolean, (run: () => Promise<boolean> | boolean) => void] {
  const [shown, setShown] = useState(stored);
  useEffect(() => setShown(stored), [stored]);
  const flip = (run: () => Promise<boolean> | boolean) => {
    const before = shown;
    setShown(!before);
    void Promise.resolve(run()).then(
      (ok) => {
        if (!ok) setShown(before);
      },
      () => setShown(before),
    );
  };
  return [shown, flip];
}

function HeaderButton({
  title,
  active,
  onClick,
  children,
  testId,
}: {
  title: string;
  active?: boolean;
  onClick?: () => void;
  children: ReactNode;
  testId?: string;
}) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      aria-pressed={active}
      data-testid={testId}
      onClick={onClick}
      disabled={!onClick}
      className={`flex items-center gap-1 rounded-md p-1.5 text-sm disabled:opacity-40 ${active ? "bg-indigo-50 text-indigo-600" : "text-slate-500 hover:bg-slate-100 hover:text-slate-800"}`}
    >
      {children}
    </button>
  );
}

function sameProps(before: ChannelHeaderProps, after: ChannelHeaderProps): boolean {
  const keys = new Set([...Object.keys(before), ...Object.keys(after)]);
  for (const key of keys as Set<keyof ChannelHeaderProps>) {
    const same =
      key === "channel"
        ? SHOWN_FIELDS.every((field) => before.channel[field] === after.channel[field])
        : before[key] === after[key];
    if (!same) return false;
  }
  return true;
}

/**
 * The open channel's bar: type, name, topic and the channel-level actions. Memoised on what it
 * shows: the page renders again for every live message, the bar only when the channel's shown
 * fields or its other inputs change.
 */
export const ChannelHeader = memo(function ChannelHeader(props: ChannelHeaderProps) {
  const { channel, sidePanel, onPanelToggle } = props;
  const [favourite, flipFavourite] = useOptimisticFlag(isFavoriteChannel(channel));
  const [muted, flipMuted] = useOptimisticFlag(notificationPreferenceOf(channel) === "muted");
  const [menuOpen, setMenuOpen] = useState(false);
  const menu = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!menuOpen) return;
    const onPress = (event: PointerEvent) => {
      if (menu.current && !menu.current.contains(event.target as Node)) setMenuOpen(false);
    };
    document.addEventListener("pointerdown", onPress, true);
    return () => document.removeEventListener("pointerdown", onPress, true);
  }, [menuOpen]);

  const toggleMute = props.onMuteToggle
    ? () => {
        const onMute = props.onMuteToggle!;
        flipMuted(() => onMute(muted ? "all_messages" : "muted"));
      }
    : undefined;
  const muteTitle = muted
    ? translate("common.unmuteChannel", { defaultValue: "Réactiver les notifications" })
    : translate("common.muteChannel", { defaultValue: "Mettre en sourdine" });
  const togglePanel = (panel: Exclude<SidePanel, null>) =>
    onPanelToggle ? () => onPanelToggle(sidePanel === panel ? null : panel) : undefined;

  return (
    <header
      className="flex h-14 shrink-0 items-center gap-2 border-b border-slate-200 px-5"
      data-testid="channel-header"
    >
      <ChannelTypeIcon type={channel.channelType} size={18} />
      <h2 className="min-w-0 truncate text-lg font-semibold text-slate-900">{channel.name}</h2>
      {channel.topic ? (
        <>
          <span className="h-4 w-px shrink-0 bg-slate-300" aria-hidden="true" />
          <span className="min-w-0 truncate text-sm text-slate-500">{channel.topic}</span>
        </>
      ) : null}
      <div className="ml-auto flex shrink-0 items-center gap-0.5">
        <HeaderButton
          title={translate("common.members", { defaultValue: "Membres" })}
          active={sidePanel === "members"}
          onClick={togglePanel("members")}
          testId="header-members"
        >
          <Users className="h-4 w-4" aria-hidden="true" />
          <span className="text-xs tabular-nums">{props.memberCount ?? 0}</span>
        </HeaderButton>
        <HeaderButton
          title={translate("common.pins", { defaultValue: "Messages épinglés" })}
          active={sidePanel === "pins"}
          onClick={togglePanel("pins")}
          testId="header-pins"
        >
          <Pin className="h-4 w-4" aria-hidden="true" />
        </HeaderButton>
        <HeaderButton
          title={translate("common.channelSettings", { defaultValue: "Paramètres du canal" })}
          onClick={props.onDetailsClick}
          testId="header-settings"
        >
          <Settings className="h-4 w-4" aria-hidden="true" />
        </HeaderButton>
        <HeaderButton
          title={
            favourite
              ? translate("common.removeFromFavorites", { defaultValue: "Retirer des favoris" })
              : translate("common.addToFavorites", { defaultValue: "Ajouter aux favoris" })
          }
          active={false}
          onClick={
            props.onFavoriteToggle ? () => flipFavourite(props.onFavoriteToggle!) : undefined
          }
          testId="header-favourite"
        >
          <Star
            className={`h-4 w-4 ${favourite ? "fill-yellow-400 text-yellow-500" : ""}`}
            aria-hidden="true"
          />
        </HeaderButton>
        <HeaderButton title={muteTitle} onClick={toggleMute} testId="header-mute">
          {muted ? (
            <BellOff className="h-4 w-4" aria-hidden="true" />
          ) : (
            <Bell className="h-4 w-4" aria-hidden="true" />
          )}
        </HeaderButton>
        <div className="relative" ref={menu}>
          <HeaderButton
            title={translate("common.more", { defaultValue: "Plus" })}
            onClick={() => setMenuOpen((open) => !open)}
            testId="header-more"
          >
            <MoreVertical className="h-4 w-4" aria-hidden="true" />
          </HeaderButton>
          {menuOpen ? (
            <div
              role="menu"
              className="absolute top-full right-0 z-30 mt-1 w-[14rem] rounded-lg border border-slate-200 bg-white py-1 text-sm shadow-lg"
            >
              {props.onDetailsClick ? (
                <MenuEntry
                  onClick={() => {
                    setMenuOpen(false);
                    props.onDetailsClick?.();
                  }}
                >
                  <Info className="h-4 w-4" aria-hidden="true" />
                  {translate("common.channelDetails", { defaultValue: "Détails du canal" })}
                </MenuEntry>
              ) : null}
              {props.onSearchClick ? (
                <MenuEntry
                  onClick={() => {
                    setMenuOpen(false);
                    props.onSearchClick?.();
                  }}
                >
                  <Search className="h-4 w-4" aria-hidden="true" />
                  {translate("common.searchInConversation", {
                    defaultValue: "Rechercher dans la conversation",
                  })}
                </MenuEntry>
              ) : null}
              {toggleMute ? (
                <MenuEntry
                  onClick={() => {
                    setMenuOpen(false);
                    toggleMute();
                  }}
                >
                  {muted ? (
                    <Bell className="h-4 w-4" aria-hidden="true" />
                  ) : (
                    <BellOff className="h-4 w-4" aria-hidden="true" />
                  )}
                  {muteTitle}
                </MenuEntry>
              ) : null}
              {channel.channelType !== "direct" && props.onLeave ? (
                <>
                  <div className="my-1 h-px bg-slate-100" role="separator" />
                  <MenuEntry
                    danger
                    onClick={() => {
                      setMenuOpen(false);
                      props.onLeave?.();
                    }}
                  >
                    {translate("common.leaveChannel", { defaultValue: "Quitter" })}
                  </MenuEntry>
                </>
              ) : null}
            </div>
          ) : null}
        </div>
      </div>
    </header>
  );
}, sameProps);

function MenuEntry({
  onClick,
  danger,
  children,
}: {
  onClick: () => void;
  danger?: boolean;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      role="menuitem"
      onClick={onClick}
      className={`flex w-full items-center gap-2 px-3 py-1.5 text-left hover:bg-slate-50 ${danger ? "text-red-600" : "text-slate-700"}`}
    >
      {children}
    </button>
  );
}

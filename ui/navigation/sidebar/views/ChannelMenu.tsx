import { useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { createPortal } from "react-dom";
import { Eye, FolderPlus, FolderMinus } from "lucide-react";
import { translate } from "../../../i18n";
import type { Id } from "../../../api/types";
import { channelById } from "../logic/channelIndex";
import type { MembershipActions } from "../logic/membership";
import { CHANNEL_MENU_MAX_HEIGHT, placeChannelMenu, type Point } from "../logic/menuPlacement";
import { sectionOf } from "../logic/partition";
import { useChannelState } from "../stores";
import { CustomSectionIcon, FavoriteIcon, HiddenIcon } from "./icons";
import { useMenuKeyboard } from "../../a11y/useMenuKeyboard";
import { MenuCaption, MenuDivider, MenuItem, MenuPanel } from "./MenuPanel";

export const SECTION_NAME_MAX_LENGTH = 60;

export interface ChannelMenuProps {
  channelId: Id;
  pointer: Point;
  /** The existing custom section names, sorted. */
  sectionNames: readonly string[];
  actions: MembershipActions;
  onClose: () => void;
}

/** The right-click menu of a channel row: favourite, section and hidden state. */
export function ChannelMenu({
  channelId,
  pointer,
  sectionNames,
  actions,
  onClose,
}: ChannelMenuProps) {
  const channel = useChannelState((state) => channelById(state.channels, channelId));
  const [creatingSection, setCreatingSection] = useState(false);
  const [newSection, setNewSection] = useState("");

  const panel = useRef<HTMLDivElement>(null);
  useMenuKeyboard(panel, !!channel, onClose);

  if (!channel) return null;

  const run = (action: () => Promise<void>) => () => {
    onClose();
    void action();
  };
  const closeOnLayer = (event: MouseEvent) => {
    if (event.target !== event.currentTarget) return;
    event.preventDefault();
    onClose();
  };
  const onNameKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    const name = newSection.trim();
    if (name === "") return;
    onClose();
    void actions.moveToSection(channelId, name);
  };

  const favorite = channel.isFavorite === true;
  const current = sectionOf(channel);
  const { left, top } = placeChannelMenu(pointer, {
    width: window.innerWidth,
    height: window.innerHeight,
  });

  return createPortal(
    <div
      data-testid="channel-menu-layer"
      className="fixed inset-0 z-50"
      onClick={closeOnLayer}
      onContextMenu={closeOnLayer}
    >
      <MenuPanel
        ref={panel}
        testId="channel-menu"
        label={channel.name}
        className="absolute w-56 overflow-y-auto"
        style={{ left, top, maxHeight: CHANNEL_MENU_MAX_HEIGHT }}
      >
        <MenuItem
          testId="channel-menu-favorite"
          icon={
            <FavoriteIcon
              className={`h-4 w-4 ${favorite ? "fill-amber-400 text-amber-400" : ""}`}
              aria-hidden="true"
            />
          }
          onSelect={run(() => actions.toggleFavorite(channelId))}
        >
          {favorite
            ? translate("common.removeFromFavorites", "Retirer des favoris")
            : translate("common.addToFavorites", "Ajouter aux favoris")}
        </MenuItem>
        <MenuDivider />
        <MenuCaption>{translate("common.moveToSection", "Ranger dans une section")}</MenuCaption>
        {current !== null ? (
          <MenuItem
            testId="channel-menu-leave-section"
            icon={<FolderMinus className="h-4 w-4" aria-hidden="true" />}
            onSelect={run(() => actions.moveToSection(channelId, ""))}
          >
            {translate("common.removeFromSection", {
              name: current,
              defaultValue: "Retirer de « {{name}} »",
            })}
          </MenuItem>
        ) : null}
        {sectionNames
          .filter((name) => name !== current)
          .map((name) => (
            <MenuItem
              key={name}
              icon={<CustomSectionIcon className="h-4 w-4" aria-hidden="true" />}
              onSelect={run(() => actions.moveToSection(channelId, name))}
            >
              {name}
            </MenuItem>
          ))}
        {creatingSection ? (
          <div className="px-1.5 py-1">
            <input
              data-testid="channel-menu-section-name"
              autoFocus
              maxLength={SECTION_NAME_MAX_LENGTH}
              value={newSection}
              onChange={(event) => setNewSection(event.target.value)}
              onKeyDown={onNameKey}
              placeholder={translate("common.sectionName", "Nom de la section")}
              className="w-full rounded-md border border-white/10 bg-slate-900 px-2 py-1 text-sm text-white placeholder:text-slate-500 focus:border-indigo-400 focus:outline-none"
            />
          </div>
        ) : (
          <MenuItem
            testId="channel-menu-new-section"
            icon={<FolderPlus className="h-4 w-4" aria-hidden="true" />}
            onSelect={() => setCreatingSection(true)}
          >
            {translate("common.newSection", "Nouvelle section…")}
          </MenuItem>
        )}
        <MenuDivider />
        <MenuItem
          testId="channel-menu-hidden"
          icon={
            channel.hidden === true ? (
              <Eye className="h-4 w-4" aria-hidden="true" />
            ) : (
              <HiddenIcon className="h-4 w-4" aria-hidden="true" />
            )
          }
          onSelect={run(() => actions.setHidden(channelId, channel.hidden !== true))}
        >
          {channel.hidden === true
            ? translate("common.unhideChannel", "Rappeler ce canal")
            : translate("common.hideChannel", "Masquer ce canal")}
        </MenuItem>
      </MenuPanel>
    </div>,
    document.body,
  );
}

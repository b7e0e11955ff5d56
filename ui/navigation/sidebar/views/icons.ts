// The sidebar's icon vocabulary in one place, so rows, menus and sections agree.
export {
  AtSign as MentionIcon,
  Bot as MissionIcon,
  EyeOff as HiddenIcon,
  FolderKanban as ProjectIcon,
  Hash as ChannelIcon,
  Lock as PrivateIcon,
  MessageCircle as DirectIcon,
  Sparkles as WaitingMissionIcon,
  Star as FavoriteIcon,
  Tag as CustomSectionIcon,
} from "lucide-react";

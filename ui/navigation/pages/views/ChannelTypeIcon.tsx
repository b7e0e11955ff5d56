// One icon per channel type, shared with the channel views.
export { ChannelTypeIcon } from "../../../common/ChannelTypeIcon";

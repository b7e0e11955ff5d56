export { UnreadPage, type UnreadPageProps } from "./views/UnreadPage";
export { DraftsPage, type DraftsPageProps } from "./views/DraftsPage";
export { ActivityFeed, type ActivityFeedProps } from "./views/ActivityFeed";

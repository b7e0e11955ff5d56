// The signed-in window: rail, sidebar, header bar and the routed main region, with the
// services every view below reads through the API and realtime contexts.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { BrowserRouter, Navigate, Route, Routes, useLocation, useNavigate } from "react-router";
import { ApiContext } from "../../api/context";
import { RealtimeContext, useRealtime } from "../../state/realtimeContext";
import { NotificationBanner } from "../../desktop/notifications/NotificationBanner";
import { useNotificationWatcher } from "../../desktop/notifications/useNotificationWatcher";
import { UpdateDialog } from "../../desktop/updates/UpdateDialog";
import { useUpdateController } from "../../desktop/updates/useUpdateController";
import { channelStore, selectDraftChannelIds, useChannelStore } from "../../state/channelStore";
import { instanceBaseUrl } from "../../session/instanceUrl";
import type { SignedInFrameProps } from "../../session";
import {
  ChannelSidebar,
  INITIAL_RAIL_SECTION,
  NewItemMenu,
  WorkspaceRail,
  type RailSection,
} from "../sidebar";
import { ChannelPage } from "../../channel/page/ChannelPage";
import { currentUserFrom } from "./currentUser";
import { HeaderBar } from "./HeaderBar";
import { LandingView } from "./LandingView";
import { useRememberedPage } from "./useRememberedPage";
import { SkipLink } from "./SkipLink";
import { BrowsePage } from "../browse/BrowsePage";
import { FilesBrowser } from "../files/FilesBrowser";
import { pushHistory, type HistoryEntry } from "./navigationHistory";
import { FrameOverlays } from "./FrameOverlays";
import { ActivityFeed, DraftsPage, UnreadPage } from "../pages";
import { useFrameServices } from "./useFrameServices";
import { useActiveChannel } from "./useActiveChannel";
import { trackViewportHeight } from "./viewportHeight";
import { setWindowIcon } from "./windowIcon";
import { useOpenPlace } from "./useOpenPlace";

export type FrameOverlay =
  | "newItem"
  | "userMenu"
  | "createChannel"
  | "newDirect"
  | "newProject"
  | "settings"
  | "search"
  | "agents"
  | null;

export function AppFrame(props: SignedInFrameProps) {
  return (
    <BrowserRouter>
      <FrameWithServices {...props} />
    </BrowserRouter>
  );
}

function FrameWithServices({ user, instanceUrl, onSignOut }: SignedInFrameProps) {
  const baseUrl = useMemo(() => instanceBaseUrl(instanceUrl), [instanceUrl]);
  const { api, realtime, version } = useFrameServices(baseUrl, instanceUrl, onSignOut);
  return (
    <ApiContext.Provider value={api}>
      <RealtimeContext.Provider value={realtime}>
        <FrameLayout user={user} version={version} onSignOut={onSignOut} />
      </RealtimeContext.Provider>
    </ApiContext.Provider>
  );
}

const CHANNEL_PATH = /^\/channels\/([^/]+)/;
const renderActivity = () => <ActivityFeed />;
const renderFiles = () => <FilesBrowser />;

function FrameLayout({
  user,
  version,
  onSignOut,
}: {
  user: SignedInFrameProps["user"];
  version: string;
  onSignOut: () => void;
}) {
  const layoutRef = useRef<HTMLDivElement>(null);
  const location = useLocation();
  const navigate = useNavigate();
  const [railSection, setRailSection] = useState<RailSection>(INITIAL_RAIL_SECTION);
  const [overlay, setOverlay] = useState<FrameOverlay>(null);
  const [history, setHistory] = useState<HistoryEntry[]>([]);
  // The page open at the last run, reopened once by the landing view.
  const remembered = useRememberedPage(location.pathname);
  const currentUser = useMemo(() => currentUserFrom(user), [user]);
  const activeChannelId = CHANNEL_PATH.exec(location.pathname)?.[1] ?? null;
  const draftChannelIds = useChannelStore(selectDraftChannelIds);
  const { transport } = useRealtime();
  const notifications = useNotificationWatcher(transport, currentUser.id);
  const updates = useUpdateController();

  // Layout start: drafts, viewport height, window icon.
  useEffect(() => {
    channelStore.getState().loadDraftsFromStorage();
    setWindowIcon();
    return layoutRef.current ? trackViewportHeight(layoutRef.current) : undefined;
  }, []);

  // The open channel: store state and window title follow the path.
  const place = useOpenPlace(location.pathname, activeChannelId);
  useActiveChannel(activeChannelId);
  useEffect(() => {
    document.title = place.title;
  }, [place.title]);

  // Navigation history: one entry per visited place, labelled once the channel list allows.
  const lastPath = useRef<string | null>(null);
  useEffect(() => {
    if (lastPath.current === location.pathname || !place.entry) return;
    lastPath.current = location.pathname;
    const entry = { ...place.entry, visitedAt: Date.now() };
    setHistory((h) => pushHistory(h, entry));
  }, [location.pathname, place.entry]);

  // Ctrl/Cmd+K toggles the global search from anywhere.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "k") {
        event.preventDefault();
        setOverlay((o) => (o === "search" ? null : "search"));
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const toggle = useCallback(
    (which: Exclude<FrameOverlay, null>) => setOverlay((o) => (o === which ? null : which)),
    [],
  );
  const close = useCallback(() => setOverlay(null), []);

  return (
    <div
      ref={layoutRef}
      className="flex w-full flex-col overflow-hidden bg-white text-slate-900"
      style={{ height: "var(--norvex-viewport-height, 100vh)" }}
      data-testid="signed-in-frame"
    >
      <SkipLink />
      <NotificationBanner
        permission={notifications.permission}
        onEnable={notifications.requestPermission}
      />
      <div className="flex min-h-0 w-full flex-1">
        <WorkspaceRail
          activeSection={railSection}
          onSectionChange={setRailSection}
          onCreate={() => toggle("newItem")}
          onOpenSettings={() => setOverlay("settings")}
          onToggleUserMenu={() => toggle("userMenu")}
          currentUser={currentUser}
        />
        <ChannelSidebar
          activeChannelId={activeChannelId}
          railSection={railSection}
          draftChannelIds={draftChannelIds}
          onCreateChannel={() => setOverlay("createChannel")}
          onCreateProject={() => setOverlay("newProject")}
          onNewDirectMessage={() => setOverlay("newDirect")}
          renderActivity={renderActivity}
          renderFiles={renderFiles}
        />
        <div className="flex min-w-0 flex-1 flex-col">
          <HeaderBar
            history={history}
            onOpenSearch={() => toggle("search")}
            onOpenAgents={() => toggle("agents")}
            onNavigate={(url) => void navigate(url)}
          />
          <main id="main" className="flex min-h-0 flex-1 flex-col">
            <Routes>
              <Route path="/" element={<LandingView remembered={remembered} />} />
              <Route
                path="/channels/:channelId"
                element={<ChannelPage currentUserId={currentUser.id} />}
              />
              <Route path="/unread" element={<UnreadPage />} />
              <Route path="/drafts" element={<DraftsPage />} />
              <Route path="/browse" element={<BrowsePage />} />
              <Route path="*" element={<Navigate to="/" replace />} />
            </Routes>
          </main>
        </div>
      </div>
      <NewItemMenu
        open={overlay === "newItem"}
        onClose={close}
        onCreateChannel={() => setOverlay("createChannel")}
        onCreateProject={() => setOverlay("newProject")}
        onNewDirectMessage={() => setOverlay("newDirect")}
      />
      <FrameOverlays
        overlay={overlay}
        onClose={close}
        onOpenSettings={() => setOverlay("settings")}
        onSignOut={onSignOut}
        version={version}
        user={currentUser}
      />
      <UpdateDialog controller={updates} />
    </div>
  );
}

// The frame's long-lived services and their lifecycle: the API client, the one cable connection,
// the full load of channels and counters, the user stream with its heartbeat, the delayed cable
// open, focus refresh, the window badge and the external link rule.
import { useEffect, useMemo, useState } from "react";
import { ApiClient } from "../../api/client";
import { createApiContextValue, type ApiContextValue } from "../../api/context";
import { appInfo, opener, windowService } from "../../desktop/services";
import { CableConnection } from "../../realtime/CableConnection";
import { installCableAuthRecovery } from "../../realtime/cableAuthRecovery";
import { connectionStore } from "../../realtime/connectionState";
import { openUserStream } from "../../realtime/userStream";
import { presenceStore } from "../../realtime/presenceStore";
import { channelStore, totalUnreadOf } from "../../state/channelStore";
import { createRealtimeContextValue, type RealtimeContextValue } from "../../state/realtimeContext";
import { refreshIfExpired, silentReauth } from "../../session";
import { authStore } from "../../state/authStore";
import { oauthConfigProbe, resolveCableAddress } from "./cableAddress";
import { createChannelLoader } from "./channelLoader";
import { installExternalLinkRule } from "./externalLinks";
import { createFocusRefresh } from "./focusRefresh";

export const CABLE_OPEN_DELAY_MS = 100;
export const HEARTBEAT_INTERVAL_MS = 120_000;

export interface FrameServices {
  api: ApiContextValue;
  realtime: RealtimeContextValue;
  version: string;
}

export function useFrameServices(baseUrl: string, instanceUrl: string, onSignOut: () => void) {
  const client = useMemo(
    () =>
      new ApiClient({
        baseUrl,
        getToken: async () => authStore.getState().accessToken,
        refreshToken: () => silentReauth(instanceUrl),
        onUnauthorized: () => onSignOut(),
        onReachability: (reachable) => connectionStore.getState().requestSettled(reachable),
      }),
    // The client is rebuilt only when the instance changes; sign-out keeps its identity.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [baseUrl],
  );
  const api = useMemo(() => createApiContextValue(client), [client]);
  const [cable] = useState(() => new CableConnection());
  const realtime = useMemo(() => createRealtimeContextValue(cable), [cable]);
  const [version, setVersion] = useState("");

  useEffect(() => {
    let alive = true;
    appInfo.version().then(
      (v) => alive && setVersion(v),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, []);

  useEffect(() => {
    const loader = createChannelLoader({
      store: channelStore,
      sources: {
        channels: () => api.channels.list(),
        directs: () => api.directs.list(),
        unreadCounts: () => api.channels.unreadCounts(),
      },
      onDirects: (directs) => presenceStore.getState().registerAgentsFromChannels(directs),
    });
    void loader.fullLoad();

    const userStream = openUserStream({
      transport: cable,
      channels: channelStore,
      presence: presenceStore,
      showChannel: (id) => api.channels.show(id),
      // Channels created between the full load and the subscription reach no stream: once the
      // server confirms it (at start and after every reconnection), load again.
      onSubscribed: () => {
        console.info("[NORVEX-RT] user stream confirmed -> refetching channels + counts");
        void loader.fullLoad();
      },
    });

    connectionStore.getState().reset();
    const stopConnectionState = cable.onStateChange((state) =>
      connectionStore.getState().cableChanged(state),
    );
    const stopAuthRecovery = installCableAuthRecovery({
      transport: cable,
      refresh: () => silentReauth(instanceUrl),
      currentToken: () => authStore.getState().accessToken,
      onExpired: () => {
        authStore.getState().setSignOutReason("sessionExpired");
        onSignOut();
      },
    });
    const heartbeat = setInterval(
      () => userStream.subscription.perform("heartbeat", {}),
      HEARTBEAT_INTERVAL_MS,
    );

    let openTimer: ReturnType<typeof setTimeout> | undefined = setTimeout(() => {
      openTimer = undefined;
      void resolveCableAddress(baseUrl, oauthConfigProbe(baseUrl)).then((address) => {
        if (closed) return;
        console.info("[NORVEX-RT] cable connect ->", address);
        cable.connect(address, authStore.getState().accessToken ?? "");
      });
    }, CABLE_OPEN_DELAY_MS);
    let closed = false;

    const stopTokenWatch = authStore.subscribe((state, previous) => {
      if (state.accessToken && state.accessToken !== previous.accessToken) {
        cable.updateToken(state.accessToken);
      }
    });
    // The reload itself runs when the user stream's subscription is confirmed right after.
    const stopReestablished = cable.onReestablished(() =>
      console.info("[NORVEX-RT] connection reestablished -> refetching channels + counts"),
    );

    const focusRefresh = createFocusRefresh({
      refreshIfExpired,
      fullLoad: () => loader.fullLoad(),
      refreshCounts: () => loader.refreshCounts(),
      lastFullLoad: () => loader.lastFullLoad(),
    });
    const onFocus = () => void focusRefresh();
    const onVisibility = () => {
      if (document.visibilityState === "visible") void focusRefresh();
    };
    window.addEventListener("focus", onFocus);
    document.addEventListener("visibilitychange", onVisibility);

    let badge = -1;
    const showBadge = (total: number) => {
      if (total === badge) return;
      badge = total;
      windowService.setBadgeCount(total > 0 ? total : undefined).catch(() => {});
    };
    showBadge(totalUnreadOf(channelStore.getState()));
    const stopBadge = channelStore.subscribe((state) => showBadge(totalUnreadOf(state)));

    const stopLinks = installExternalLinkRule(
      baseUrl,
      (url) => void opener.open(url).catch(() => {}),
    );

    return () => {
      closed = true;
      if (openTimer !== undefined) clearTimeout(openTimer);
      clearInterval(heartbeat);
      userStream.close();
      stopTokenWatch();
      stopReestablished();
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onVisibility);
      stopBadge();
      stopLinks();
      stopConnectionState();
      stopAuthRecovery();
      cable.disconnect();
      connectionStore.getState().reset();
    };
    // The sign-out action and instance keep their identity for the frame's life.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [api, baseUrl, cable]);

  return { api, realtime, version } satisfies FrameServices;
}

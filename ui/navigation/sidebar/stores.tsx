// The stores the sidebar reads. The application's single instances by default; a test or a
// benchmark can hand in its own.

import { createContext, useContext, useMemo, type ReactNode } from "react";
import { useStore } from "zustand";
import { useOptionalApi } from "../../api/context";
import {
  channelStore as appChannelStore,
  type ChannelStore,
  type ChannelStoreState,
} from "../../state/channelStore";
import {
  presenceStore as appPresenceStore,
  type PresenceState,
  type PresenceStore,
} from "../../realtime/presenceStore";
import { createMembershipActions, type MembershipActions } from "./logic/membership";

export interface SidebarStores {
  channelStore: ChannelStore;
  presenceStore: PresenceStore;
}

const SidebarStoresContext = createContext<SidebarStores>({
  channelStore: appChannelStore,
  presenceStore: appPresenceStore,
});

export function SidebarStoresProvider({
  channelStore,
  presenceStore,
  children,
}: SidebarStores & { children: ReactNode }) {
  const value = useMemo(() => ({ channelStore, presenceStore }), [channelStore, presenceStore]);
  return <SidebarStoresContext.Provider value={value}>{children}</SidebarStoresContext.Provider>;
}

export function useSidebarStores(): SidebarStores {
  return useContext(SidebarStoresContext);
}

export function useChannelState<T>(selector: (state: ChannelStoreState) => T): T {
  return useStore(useSidebarStores().channelStore, selector);
}

export function usePresenceState<T>(selector: (state: PresenceState) => T): T {
  return useStore(useSidebarStores().presenceStore, selector);
}

/** Membership changes against the frame's API; null outside it (the menu then offers none). */
export function useMembershipActions(): MembershipActions | null {
  const api = useOptionalApi();
  const { channelStore } = useSidebarStores();
  return useMemo(
    () => (api ? createMembershipActions(channelStore, api.channels) : null),
    [api, channelStore],
  );
}

// How long the sidebar takes to draw 500 channels, and to follow one live change.
// Run: cd ui && NODE_ENV=production npx vitest bench --run navigation/sidebar
// (without NODE_ENV=production React's development build is measured, several times slower).
// Besides vitest's table, the mount alone (without the unmount that each round also does) is
// printed as a median at the end. The document is happy-dom's, whose node creation dominates
// the mount figure; compare runs with each other rather than with the web view.

import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import { MemoryRouter } from "react-router";
import { afterAll, bench, describe } from "vitest";
import type { Channel } from "../../../api/types";
import { createChannelStore } from "../../../state/channelStore";
import { createPresenceStore } from "../../../realtime/presenceStore";
import { SidebarStoresProvider, type SidebarStores } from "../stores";
import { ChannelSidebar } from "../views/ChannelSidebar";

const CHANNEL_COUNT = 500;
const STATUSES = ["needs_input", "running", "queued", "done", "failed", null];

function instant(index: number): string {
  return new Date(Date.UTC(2024, 4, 1) + index * 61_000).toISOString();
}

/** A realistic mix: plain and private channels, directs, projects, missions in five workspaces. */
function workspaceChannels(): Channel[] {
  const channels: Channel[] = [];
  for (let index = 0; index < CHANNEL_COUNT; index += 1) {
    const id = `00000000-0000-4000-8000-${String(index).padStart(12, "0")}`;
    const base: Channel = {
      id,
      name: `channel-${index}`,
      channelType: index % 7 === 0 ? "private" : "public",
      lastMessageAt: instant((index * 37) % CHANNEL_COUNT),
      lastMessagePreview: `Dernier message ${index}`,
      lastMessageSenderName: "Camille",
      isFavorite: index % 25 === 0,
      hidden: index % 50 === 1,
      section: index % 11 === 0 ? `Section ${index % 4}` : null,
    };
    if (index % 4 === 1) {
      channels.push({ ...base, channelType: "direct", otherMemberId: `u-${index}` });
    } else if (index % 16 === 2) {
      channels.push({ ...base, channelType: "project" });
    } else if (index % 12 === 3) {
      channels.push({
        ...base,
        channelType: "mission",
        metadata: {
          mission: { mission_id: id, synapse_status: STATUSES[index % STATUSES.length] },
        },
        missionContext:
          index % 5 === 0
            ? null
            : { workspaceId: `w-${index % 5}`, workspaceName: `Espace ${index % 5}` },
      });
    } else {
      channels.push(base);
    }
  }
  return channels;
}

const channels = workspaceChannels();

function createHarness(): SidebarStores {
  return {
    channelStore: createChannelStore({ storage: { keys: () => [], getItem: () => null } }),
    presenceStore: createPresenceStore(),
  };
}

function mount(harness: SidebarStores): { root: Root; container: HTMLElement } {
  const container = document.createElement("div");
  document.body.append(container);
  const root = createRoot(container);
  flushSync(() =>
    root.render(
      <MemoryRouter>
        <SidebarStoresProvider {...harness}>
          <ChannelSidebar activeChannelId={channels[2].id} draftChannelIds={[channels[4].id]} />
        </SidebarStoresProvider>
      </MemoryRouter>,
    ),
  );
  return { root, container };
}

function unmount({ root, container }: { root: Root; container: HTMLElement }) {
  flushSync(() => root.unmount());
  container.remove();
}

const mountTimes: number[] = [];

afterAll(() => {
  if (mountTimes.length === 0) return;
  const sorted = mountTimes.slice().sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  console.log(
    `sidebar, ${CHANNEL_COUNT} channels: mount median ${median.toFixed(2)} ms over ${sorted.length} rounds`,
  );
});

describe("sidebar", () => {
  const seeded = createHarness();
  seeded.channelStore.getState().setChannels(channels);

  bench(`render with ${CHANNEL_COUNT} channels (mount and unmount)`, () => {
    const started = performance.now();
    const mounted = mount(seeded);
    mountTimes.push(performance.now() - started);
    unmount(mounted);
  });

  let live: { harness: SidebarStores; mounted: ReturnType<typeof mount>; count: number } | null =
    null;
  const liveSetup = () => {
    const harness = createHarness();
    harness.channelStore.getState().setChannels(channels);
    live = { harness, mounted: mount(harness), count: 0 };
  };
  const liveTeardown = () => {
    if (live) unmount(live.mounted);
    live = null;
  };

  bench(
    "apply one live unread change",
    () => {
      if (!live) return;
      live.count += 1;
      const { harness, count } = live;
      flushSync(() => harness.channelStore.getState().setUnreadCount(channels[10].id, count));
    },
    { setup: liveSetup, teardown: liveTeardown },
  );

  bench(
    "apply one live message (channel record and unread change)",
    () => {
      if (!live) return;
      live.count += 1;
      const { harness, count } = live;
      flushSync(() => {
        const state = harness.channelStore.getState();
        state.updateChannel(channels[12].id, {
          lastMessagePreview: `Nouveau ${count}`,
          lastMessageAt: instant(CHANNEL_COUNT + count),
        });
        state.setUnreadCount(channels[12].id, count);
      });
    },
    { setup: liveSetup, teardown: liveTeardown },
  );
});

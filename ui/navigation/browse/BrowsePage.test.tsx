import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { Channel } from "../../api/types";
import { sendJson } from "../../api/testing/loopbackServer";
import { channelStore, emptyChannelStoreData } from "../../state/channelStore";
import { exchanges, startBrowserReachableServer } from "../sidebar/testing/harness";
import { renderInFrame, seriousViolations } from "../testing/dialogHarness";
import { BrowsePage } from "./BrowsePage";

const MINE = "0b7e6a56-3f55-4c1e-9d1b-3e1f2a9c8d70";
const FAR = "5d5e6f70-1111-4222-8333-444455556666";

let server: Awaited<ReturnType<typeof startBrowserReachableServer>>;
beforeAll(async () => {
  server = await startBrowserReachableServer();
});
afterAll(() => server.close());
beforeEach(() => {
  server.requests.length = 0;
  channelStore.setState(emptyChannelStoreData());
  channelStore
    .getState()
    .setChannels([
      { id: MINE, name: "général", channelType: "public", membershipsCount: 9 } as Channel,
    ]);
  const far = { id: FAR, name: "typographie", channelType: "public", membershipsCount: 1 };
  server.answer((request, response) => {
    if (request.url.includes("/mentionable_channels?q=typo"))
      return sendJson(response, 200, [{ ...far }]);
    if (request.url.includes("/mentionable_channels")) return sendJson(response, 200, []);
    if (request.url.endsWith(`/channels/${FAR}`))
      return sendJson(response, 200, { channel: { ...far, isMember: false }, messages: [] });
    if (request.url.endsWith(`/channels/${FAR}/join`)) return sendJson(response, 200, {});
    sendJson(response, 404, {});
  });
});
afterEach(cleanup);

describe("browse page", () => {
  it("finds a channel beyond the first suggestions by its name, joins it and opens it", async () => {
    const view = renderInFrame(<BrowsePage />, server, "/browse");
    await screen.findByTestId(`browse-open-${MINE}`);
    expect(screen.getByTestId(`browse-entry-${MINE}`).textContent).toContain("9 membres");
    fireEvent.change(screen.getByTestId("browse-filter"), { target: { value: "typo" } });
    const join = await screen.findByTestId(`browse-join-${FAR}`);
    expect(screen.queryByTestId(`browse-entry-${MINE}`)).toBeNull();
    expect(screen.getByTestId(`browse-entry-${FAR}`).textContent).toContain("1 membre");
    expect(await seriousViolations(screen.getByTestId("browse-page"))).toEqual([]);
    fireEvent.click(join);
    await waitFor(() => expect(view.location()).toBe(`/channels/${FAR}`));
    expect(exchanges(server).some((r) => r.method === "POST" && r.url.endsWith("/join"))).toBe(
      true,
    );
    expect(channelStore.getState().channels.some((c) => c.id === FAR)).toBe(true);
  });
});

import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { sendJson } from "../../api/testing/loopbackServer";
import { channelStore, emptyChannelStoreData } from "../../state/channelStore";
import { exchanges, startBrowserReachableServer } from "../sidebar/testing/harness";
import { renderInFrame, seriousViolations } from "../testing/dialogHarness";
import { channelNamePreview } from "./channelName";
import { CreateChannelDialog } from "./CreateChannelDialog";

const NEW = "0b7e6a56-3f55-4c1e-9d1b-3e1f2a9c8d70";
const INES = "9a9b9c9d-1111-4222-8333-444455556666";
const LUCAS = "8a8b8c8d-1111-4222-8333-444455556666";

let server: Awaited<ReturnType<typeof startBrowserReachableServer>>;
beforeAll(async () => {
  server = await startBrowserReachableServer();
});
afterAll(() => server.close());
beforeEach(() => {
  server.requests.length = 0;
  channelStore.setState(emptyChannelStoreData());
  server.answer((request, response) => {
    if (request.url.startsWith("/norvex/api/v1/actors/search"))
      return sendJson(response, 200, [
        { id: INES, displayName: "Inès Garnier", type: "User" },
        { id: LUCAS, displayName: "Lucas Bernard", type: "User" },
      ]);
    if (request.method === "POST")
      return sendJson(response, 201, { id: NEW, name: "Équipe", channelType: "private" });
    sendJson(response, 404, {});
  });
});
afterEach(cleanup);

const byTestId = (id: string) => screen.getByTestId(id) as HTMLInputElement;

describe("channel name preview", () => {
  it.each([
    ["Équipe Design  2024", "quipe-design-2024"],
    ["  Front -- End ", "-front-end-"],
    ["!!!", ""],
    ["a".repeat(100), "a".repeat(80)],
  ])("%j previews as %j", (name, preview) => {
    expect(channelNamePreview(name)).toBe(preview);
  });
});

describe("create-channel dialog", () => {
  it("creates a private channel with picked members, adds it and opens it", async () => {
    let closed = 0;
    const view = renderInFrame(<CreateChannelDialog open onClose={() => (closed += 1)} />, server);
    expect(document.activeElement).toBe(byTestId("create-channel-name"));
    fireEvent.change(byTestId("create-channel-name"), {
      target: { value: "  Équipe Design  2024 " },
    });
    expect(byTestId("create-channel-preview").textContent).toBe("#-quipe-design-2024-");
    fireEvent.click(byTestId("create-channel-type-private"));
    expect(byTestId("create-channel-type-private").getAttribute("aria-checked")).toBe("true");

    fireEvent.change(byTestId("create-channel-member-search"), { target: { value: "in" } });
    fireEvent.click(await screen.findByTestId(`create-channel-hit-${INES}`));
    expect(byTestId("create-channel-member-search").value).toBe("");
    // Enter in the member field picks the first hit not yet picked, without submitting.
    fireEvent.change(byTestId("create-channel-member-search"), { target: { value: "lu" } });
    await screen.findByTestId(`create-channel-hit-${LUCAS}`);
    expect(screen.queryByTestId(`create-channel-hit-${INES}`)).toBeNull();
    fireEvent.keyDown(byTestId("create-channel-member-search"), { key: "Enter" });
    expect(screen.getByTestId(`create-channel-chip-${LUCAS}`)).toBeTruthy();
    expect(exchanges(server).filter((r) => r.method === "POST")).toHaveLength(0);

    fireEvent.click(byTestId("create-channel-submit"));
    await waitFor(() => expect(view.location()).toBe(`/channels/${NEW}`));
    const post = exchanges(server).find((r) => r.method === "POST")!;
    expect(post.url).toBe("/norvex/api/v1/channels");
    expect(JSON.parse(post.body)).toEqual({
      name: "Équipe Design  2024",
      channel_type: "private",
      member_ids: [INES, LUCAS],
    });
    expect(closed).toBe(1);
    expect(channelStore.getState().channels.map((c) => c.id)).toContain(NEW);
  });

  it("cannot submit a blank name; a name of punctuation only is still created, public, without members", async () => {
    renderInFrame(<CreateChannelDialog open onClose={() => {}} />, server);
    expect(byTestId("create-channel-submit").disabled).toBe(true);
    fireEvent.submit(screen.getByTestId("create-channel-form"));
    fireEvent.change(byTestId("create-channel-name"), { target: { value: "   " } });
    expect(byTestId("create-channel-submit").disabled).toBe(true);
    fireEvent.change(byTestId("create-channel-name"), { target: { value: "!!!" } });
    expect(screen.queryByTestId("create-channel-preview")).toBeNull();
    fireEvent.change(byTestId("create-channel-description"), { target: { value: "  " } });
    fireEvent.submit(screen.getByTestId("create-channel-form"));
    await waitFor(() => expect(exchanges(server).some((r) => r.method === "POST")).toBe(true));
    const post = exchanges(server).find((r) => r.method === "POST")!;
    expect(JSON.parse(post.body)).toEqual({ name: "!!!", channel_type: "public" });
  });

  it("keeps the dialog open with the server's message when the creation fails", async () => {
    server.answer((_request, response) =>
      sendJson(response, 422, { error: "a channel with this name already exists" }),
    );
    let closed = 0;
    renderInFrame(<CreateChannelDialog open onClose={() => (closed += 1)} />, server);
    fireEvent.change(byTestId("create-channel-name"), { target: { value: "général" } });
    fireEvent.click(byTestId("create-channel-submit"));
    const error = await screen.findByTestId("create-channel-error");
    expect(error.textContent).not.toBe("");
    expect(closed).toBe(0);
    expect(byTestId("create-channel-submit").disabled).toBe(false);
  });

  it("keeps Tab inside, gives the focus back to its opener and has no serious violation", async () => {
    const opener = document.createElement("button");
    document.body.appendChild(opener);
    opener.focus();
    const view = renderInFrame(<CreateChannelDialog open onClose={() => {}} />, server);
    const dialog = screen.getByRole("dialog");
    const focusables = dialog.querySelectorAll<HTMLElement>(
      "button:not([disabled]), input, textarea",
    );
    focusables[focusables.length - 1].focus();
    fireEvent.keyDown(document.activeElement!, { key: "Tab" });
    expect(document.activeElement).toBe(focusables[0]);
    fireEvent.keyDown(document.activeElement!, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(focusables[focusables.length - 1]);
    // A field behind the dialog focusing itself does not take the keyboard away.
    byTestId("create-channel-name").focus();
    const behind = document.createElement("input");
    document.body.appendChild(behind);
    behind.focus();
    expect(document.activeElement).toBe(byTestId("create-channel-name"));
    behind.remove();
    expect(await seriousViolations(document.getElementById("modal-portal")!)).toEqual([]);
    view.unmount();
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });
});

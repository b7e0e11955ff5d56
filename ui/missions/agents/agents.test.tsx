import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useParams } from "react-router";
import { ApiContext, type ApiContextValue } from "../../api/context";
import type { AgentDirectoryEntry, Channel } from "../../api/types";
import { agentExpertise, agentHeadline, agentToolCount } from "./agentCard";
import { AgentsDirectory } from "./AgentsDirectory";

beforeEach(() => {
  const portal = document.createElement("div");
  portal.id = "modal-portal";
  document.body.appendChild(portal);
});
afterEach(() => {
  cleanup();
  document.getElementById("modal-portal")?.remove();
});

const entry = (fields: Partial<AgentDirectoryEntry>): AgentDirectoryEntry => ({
  id: "a",
  displayName: "Aria",
  ...fields,
});

describe("agent card fields", () => {
  it.each([
    [{ presentation: { headline: "Juriste" }, description: "desc" }, "Juriste"],
    [{ description: "desc", presentation: { bio: "bio" } }, "desc"],
    [{ presentation: { bio: "Sa bio" }, bio: "autre" }, "Sa bio"],
    [{ bio: "Bio seule" }, "Bio seule"],
    [{}, ""],
  ])("headline of %j is %j", (fields, headline) => {
    expect(agentHeadline(entry(fields))).toBe(headline);
  });

  it("keeps the first four non-empty expertise entries, the presentation's first", () => {
    const agent = entry({
      presentation: { expertise: ["Baux", "", "Contrats", "Droit", "Fiscalité", "Social"] },
      expertise: ["ignorée"],
    });
    expect(agentExpertise(agent, 4)).toEqual(["Baux", "Contrats", "Droit", "Fiscalité"]);
  });

  it("counts tools, none without a list", () => {
    expect(agentToolCount(entry({ tools: [1, 2, 3] }))).toBe(3);
    expect(agentToolCount(entry({}))).toBe(0);
  });
});

describe("agents directory", () => {
  function Landing() {
    return <p data-testid="landing">{useParams().id}</p>;
  }
  function show(api: ApiContextValue, onClose = vi.fn()) {
    render(
      <ApiContext.Provider value={api}>
        <MemoryRouter initialEntries={["/"]}>
          <Routes>
            <Route path="/" element={<AgentsDirectory open onClose={onClose} />} />
            <Route path="/channels/:id" element={<Landing />} />
          </Routes>
        </MemoryRouter>
      </ApiContext.Provider>,
    );
    return onClose;
  }

  it("shows the tools text only without expertise, and starts only the first of two quick clicks", async () => {
    let finish: (c: Channel) => void = () => undefined;
    const create = vi.fn(() => new Promise<Channel>((resolve) => (finish = resolve)));
    const onClose = show({
      agents: {
        list: () =>
          Promise.resolve([
            entry({ id: "a1", displayName: "Aria", tools: [1, 2, 3], model: "m-1" }),
            entry({ id: "a2", displayName: "Max", expertise: ["Code"], tools: [1] }),
            entry({ id: "a3", displayName: "Nova" }),
          ]),
      },
      directs: { create },
    } as unknown as ApiContextValue);
    const cards = await screen.findAllByTestId("agent-card");
    expect(cards[0].textContent).toContain("3 outils");
    expect(cards[0].textContent).toContain("m-1");
    expect(cards[1].textContent).not.toContain("outils");
    expect(cards[2].textContent).not.toContain("outils");
    const starts = screen.getAllByTestId("agent-start");
    fireEvent.click(starts[0]);
    fireEvent.click(starts[1]);
    expect(create).toHaveBeenCalledTimes(1);
    expect(create).toHaveBeenCalledWith(["a1"]);
    expect(starts[0].textContent).toBe("...");
    finish({ id: "dm-1", name: "Aria", channelType: "direct" } as Channel);
    expect((await screen.findByTestId("landing")).textContent).toBe("dm-1");
    expect(onClose).toHaveBeenCalled();
  });

  it("keeps the dialog as it was when the start fails, and says when there is no agent", async () => {
    show({
      agents: { list: () => Promise.resolve([entry({ id: "a1" })]) },
      directs: { create: () => Promise.reject(new Error("nope")) },
    } as unknown as ApiContextValue);
    fireEvent.click(await screen.findByTestId("agent-start"));
    await screen.findByText("Démarrer une conversation");
    expect(screen.getByTestId("agents-directory")).toBeTruthy();
    cleanup();
    show({ agents: { list: () => Promise.resolve([]) } } as unknown as ApiContextValue);
    await screen.findByText("Aucun agent disponible");
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useParams } from "react-router";
import { ApiContext, type ApiContextValue } from "../../api/context";
import type { AgentDirectoryEntry, Channel, Project, Ticket } from "../../api/types";
import { projectActivityStore } from "../../state/projectActivityStore";
import { channelStore } from "../../state/channelStore";
import { NewProjectDialog } from "./NewProjectDialog";
import { ProjectBar } from "./ProjectBar";
import { ProjectsPanel } from "./ProjectsPanel";
import { runProjectAction } from "./projectActions";
import { actionsForStatus, progressPercent, ticketStatusText } from "./projectPresentation";
import { TicketList } from "./TicketList";

const project = (status: string, done = 1, total = 3): Project => ({
  id: "p1",
  label: "Bail commercial",
  status,
  progress: { done, total },
});
const tickets: Ticket[] = [
  { id: "t1", title: "Recueillir", status: "done", assigneeType: "agent" },
  { id: "t2", title: "Fournir le bail", status: "open", assigneeType: "human" },
  {
    id: "t3",
    title: "Rédiger",
    status: "in_progress",
    subtasks: [
      { id: "s1", title: "Clauses", status: "done" },
      { id: "s2", title: "Durée", status: "in_progress" },
      { id: "s3", title: "Annexes", status: "open" },
    ],
  },
];

beforeEach(() => {
  const portal = document.createElement("div");
  portal.id = "modal-portal";
  document.body.appendChild(portal);
});
afterEach(() => {
  cleanup();
  document.getElementById("modal-portal")?.remove();
  projectActivityStore.getState().clearActivity("c1");
});

describe("project presentation", () => {
  it.each([
    [0, 0, 0],
    [1, 3, 33],
    [2, 3, 67],
    [5, 5, 100],
  ])("%i of %i tickets is %i %%", (done, total, percent) => {
    expect(progressPercent({ done, total })).toBe(percent);
  });

  it.each([
    ["pending_approval", ["approve", "modify", "reject"]],
    ["in_progress", ["pause", "cancel"]],
    ["paused", ["pause", "cancel"]],
    ["completed", []],
    ["failed", []],
    ["archived", []],
  ])("a %s project offers %j", (status, actions) => {
    expect(actionsForStatus(status)).toEqual(actions);
  });

  it("shows no text for an open ticket and the raw value for an unknown status", () => {
    expect(ticketStatusText("open")).toBe("");
    expect(ticketStatusText("done")).toBe("Terminé");
    expect(ticketStatusText("mystery")).toBe("mystery");
  });
});

describe("ticket list", () => {
  it("offers approve, modify and reject on a pending plan and raises them with the project id", () => {
    const onAction = vi.fn();
    render(
      <TicketList project={project("pending_approval")} tickets={tickets} onAction={onAction} />,
    );
    const buttons = screen.getAllByRole("button").filter((b) => b.dataset.action);
    expect(buttons.map((b) => b.textContent)).toEqual(["Approuver", "Modifier", "Annuler"]);
    fireEvent.click(buttons[1]);
    expect(onAction).toHaveBeenCalledWith("modify", "p1");
  });

  it("shows no pause or cancel on a running project: the server has no such operation", () => {
    render(<TicketList project={project("in_progress")} tickets={tickets} onAction={vi.fn()} />);
    expect(screen.queryByText("Pause")).toBeNull();
    expect(screen.queryByText("Annuler")).toBeNull();
  });

  it("shows the subtask count instead of a status and unfolds the subtasks on click", () => {
    render(<TicketList project={project("in_progress")} tickets={tickets} />);
    const rows = screen.getAllByTestId("ticket-row");
    expect(rows[1].textContent).toBe("Fournir le bail");
    expect(rows[2].textContent).toContain("1/3");
    expect(rows[2].textContent).not.toContain("En cours");
    fireEvent.click(within(rows[2]).getByRole("button"));
    expect(within(rows[2]).getByText("Annexes")).toBeTruthy();
    fireEvent.click(within(rows[2]).getByRole("button"));
    expect(within(rows[2]).queryByText("Annexes")).toBeNull();
  });
});

describe("project bar", () => {
  it("draws nothing without a project, then the progress, and unfolds the tickets", () => {
    render(<ProjectBar channelId="c1" onAction={vi.fn()} />);
    expect(screen.queryByTestId("project-bar")).toBeNull();
    act(() =>
      projectActivityStore.getState().setActivity("c1", project("in_progress", 0, 0), tickets),
    );
    expect(screen.getByTestId("project-bar").textContent).toContain("0/0");
    expect(screen.getByTestId("project-bar").textContent).toContain("0%");
    expect(screen.queryByTestId("ticket-list")).toBeNull();
    fireEvent.click(screen.getByTestId("project-bar"));
    expect(screen.getByTestId("ticket-list")).toBeTruthy();
    act(() => projectActivityStore.getState().clearActivity("c1"));
    expect(screen.queryByTestId("project-bar")).toBeNull();
  });

  it("says the plan waits for approval instead of a progress", () => {
    projectActivityStore.getState().setActivity("c1", project("pending_approval"), tickets);
    render(<ProjectBar channelId="c1" />);
    expect(screen.getByTestId("project-bar").textContent).toContain("En attente d'approbation");
    expect(screen.queryByTestId("project-progress")).toBeNull();
  });
});

describe("projects panel", () => {
  const withApi = (projects: () => Promise<unknown>) =>
    ({ channels: { projects } }) as unknown as ApiContextValue;

  it("shows only the finished projects when there is no active one", async () => {
    const api = withApi(() =>
      Promise.resolve({
        activeProject: null,
        activeTickets: [],
        completedProjects: [
          { ...project("completed", 5, 5), completedAt: "2026-03-02T10:00:00Z" },
          { ...project("archived", 0, 5), id: "p2", label: "Ancien plan" },
        ],
      }),
    );
    render(
      <ApiContext.Provider value={api}>
        <ProjectsPanel channelId="c1" />
      </ApiContext.Provider>,
    );
    await screen.findByText("Projets terminés");
    expect(screen.queryByText("Projet actif")).toBeNull();
    const rows = screen.getAllByTestId("finished-project");
    expect(rows[0].textContent).toContain("5/5 · 02/03/2026");
    expect(rows[1].textContent).toContain("0/5");
  });

  it("puts the loaded active project in the store and says when there is nothing", async () => {
    const answers = [
      { activeProject: project("in_progress"), activeTickets: tickets, completedProjects: [] },
      { activeProject: null, activeTickets: [], completedProjects: [] },
    ];
    const api = withApi(() => Promise.resolve(answers.shift()));
    const { rerender } = render(
      <ApiContext.Provider value={api}>
        <ProjectsPanel channelId="c1" />
      </ApiContext.Provider>,
    );
    await screen.findByText("Projet actif");
    expect(projectActivityStore.getState().projects.c1?.id).toBe("p1");
    expect(screen.getByTestId("project-status").textContent).toBe("En cours");
    rerender(
      <ApiContext.Provider value={api}>
        <ProjectsPanel channelId="c2" />
      </ApiContext.Provider>,
    );
    await screen.findByText("Aucun projet");
  });

  it("logs a failed load and stops loading", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    render(
      <ApiContext.Provider value={withApi(() => Promise.reject(new Error("boom")))}>
        <ProjectsPanel channelId="c1" />
      </ApiContext.Provider>,
    );
    await screen.findByText("Aucun projet");
    expect(error).toHaveBeenCalledWith(
      "[ChannelProjects] Failed to fetch projects:",
      expect.any(Error),
    );
    error.mockRestore();
  });
});

describe("project actions", () => {
  it("sends approve, modify and reject, ignores others and swallows failures", async () => {
    const channels = {
      approveProject: vi.fn(() => Promise.resolve()),
      modifyProject: vi.fn(() => Promise.reject(new Error("409"))),
      rejectProject: vi.fn(() => Promise.resolve()),
    };
    const api = { channels } as unknown as ApiContextValue;
    await runProjectAction(api, "c1", "approve", "p1");
    await expect(runProjectAction(api, "c1", "modify", "p1")).resolves.toBeUndefined();
    await runProjectAction(api, "c1", "pause", "p1");
    expect(channels.approveProject).toHaveBeenCalledWith("c1", "p1");
    expect(channels.modifyProject).toHaveBeenCalledWith("c1", "p1");
    expect(channels.rejectProject).not.toHaveBeenCalled();
  });
});

describe("new project dialog", () => {
  const agent = (id: string, name: string): AgentDirectoryEntry => ({
    id,
    displayName: name,
    presentation: { jobTitle: "Juriste", expertise: ["Baux", "Contrats", "Droit", "Fiscalité"] },
  });
  function Landing() {
    return <p data-testid="landing">{useParams().id}</p>;
  }
  function open(api: ApiContextValue) {
    return render(
      <ApiContext.Provider value={api}>
        <MemoryRouter initialEntries={["/"]}>
          <Routes>
            <Route path="/" element={<NewProjectDialog open onClose={vi.fn()} />} />
            <Route path="/channels/:id" element={<Landing />} />
          </Routes>
        </MemoryRouter>
      </ApiContext.Provider>,
    );
  }
  const fill = () => {
    fireEvent.change(screen.getByTestId("project-name"), { target: { value: "  Bail Lyon " } });
    fireEvent.change(screen.getByTestId("project-description"), { target: { value: " Un bail " } });
  };

  it("preselects the only agent, creates with trimmed texts and opens the new channel", async () => {
    const created = { id: "new-channel", name: "Bail Lyon", channelType: "project" } as Channel;
    const createProjectChannel = vi.fn(() => Promise.resolve(created));
    open({
      agents: { list: () => Promise.resolve([agent("a1", "Aria")]) },
      channels: { createProjectChannel },
    } as unknown as ApiContextValue);
    await screen.findByText("Aria");
    expect(screen.getByTestId("project-agent").getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByText("Baux · Contrats · Droit")).toBeTruthy();
    const create = screen.getByTestId("project-create") as HTMLButtonElement;
    expect(create.disabled).toBe(true);
    fill();
    expect(create.disabled).toBe(false);
    fireEvent.click(create);
    await screen.findByTestId("landing");
    expect(createProjectChannel).toHaveBeenCalledWith({
      name: "Bail Lyon",
      description: "Un bail",
      agentId: "a1",
    });
    expect(channelStore.getState().channels.some((c) => c.id === "new-channel")).toBe(true);
  });

  it("waits for an agent choice among several and shows a failure's text", async () => {
    const createProjectChannel = vi.fn(() => Promise.reject(new Error("Nom déjà pris")));
    open({
      agents: { list: () => Promise.resolve([agent("a1", "Aria"), agent("a2", "Max")]) },
      channels: { createProjectChannel },
    } as unknown as ApiContextValue);
    await screen.findByText("Max");
    fill();
    const create = screen.getByTestId("project-create") as HTMLButtonElement;
    expect(create.disabled).toBe(true);
    fireEvent.click(screen.getByText("Max"));
    fireEvent.click(create);
    expect((await screen.findByRole("alert")).textContent).toBe("Nom déjà pris");
    expect(screen.getByTestId("new-project-dialog")).toBeTruthy();
  });

  it("says no agent is available when the list fails", async () => {
    open({ agents: { list: () => Promise.reject(new Error("x")) } } as unknown as ApiContextValue);
    await waitFor(() => expect(screen.getByText("Aucun agent disponible")).toBeTruthy());
  });
});

// Each channel's active project, the tickets of each active project, and which channels show
// their ticket list unfolded.

import { useStore } from "zustand";
import { createStore, type StoreApi } from "zustand/vanilla";
import type { Id, Project, Ticket } from "../api/types";
import { entryOf, withEntry, withoutEntry, type IdMap } from "./immutable";

export interface ProjectActivityData {
  projects: IdMap<Project>;
  tickets: IdMap<readonly Ticket[]>;
  expandedChannels: IdMap<boolean>;
}

export interface ProjectActivityActions {
  setActivity(channelId: Id, project: Project, tickets: readonly Ticket[]): void;
  clearActivity(channelId: Id): void;
  toggleExpanded(channelId: Id): void;
}

export type ProjectActivityState = ProjectActivityData & ProjectActivityActions;
export type ProjectActivityStore = StoreApi<ProjectActivityState>;

export function createProjectActivityStore(): ProjectActivityStore {
  return createStore<ProjectActivityState>()((set) => ({
    projects: {},
    tickets: {},
    expandedChannels: {},

    setActivity(channelId, project, tickets) {
      set((state) => ({
        projects: withEntry(state.projects, channelId, project),
        tickets: withEntry(state.tickets, project.id, tickets),
      }));
    },

    clearActivity(channelId) {
      set((state) => {
        const project = entryOf(state.projects, channelId);
        const projects = withoutEntry(state.projects, channelId);
        const expandedChannels = withoutEntry(state.expandedChannels, channelId);
        const tickets = project ? withoutEntry(state.tickets, project.id) : state.tickets;
        if (
          projects === state.projects &&
          expandedChannels === state.expandedChannels &&
          tickets === state.tickets
        ) {
          return state;
        }
        return { projects, expandedChannels, tickets };
      });
    },

    toggleExpanded(channelId) {
      set((state) => ({
        expandedChannels: withEntry(
          state.expandedChannels,
          channelId,
          !entryOf(state.expandedChannels, channelId),
        ),
      }));
    },
  }));
}

/** The one project activity store of the application. */
export const projectActivityStore = createProjectActivityStore();

export function useProjectActivityStore<T>(selector: (state: ProjectActivityState) => T): T {
  return useStore(projectActivityStore, selector);
}

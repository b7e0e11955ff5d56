// What the channel page mounts from the missions subsystem: the mission view for mission
// channels, the project bar above the composer and the projects tab, and the request that
// carries out a project action.
export { MissionView } from "./mission/MissionView";
export type { MissionViewProps, MissionViewUser } from "./mission/missionViewProps";
export { ProjectBar } from "./projects/ProjectBar";
export { ProjectsPanel } from "./projects/ProjectsPanel";
export {
  runProjectAction,
  SERVER_PROJECT_ACTIONS,
  type ProjectAction,
  type ProjectActionHandler,
} from "./projects/projectActions";

// What the channel page mounts from the missions subsystem: the mission view for mission
// channels, the project bar above the composer and the projects tab.
export { MissionView } from "./mission/MissionView";
export { ProjectBar } from "./projects/ProjectBar";
export { ProjectsPanel } from "./projects/ProjectsPanel";

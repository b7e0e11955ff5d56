// Page loaded by the markup benchmark: times the hostile texts alone and publishes the figures
// on window, each as soon as it is measured.
import { timeHostileTexts, type HostileFigure } from "./hostileTiming";

declare global {
  interface Window {
    __hostileBenchProgress?: HostileFigure[];
    __hostileBenchReport?: { hostile: HostileFigure[]; error?: string };
  }
}

window.__hostileBenchProgress = [];
setTimeout(() => {
  timeHostileTexts((figure) => window.__hostileBenchProgress?.push(figure)).then(
    (hostile) => (window.__hostileBenchReport = { hostile }),
    (error: unknown) => (window.__hostileBenchReport = { hostile: [], error: String(error) }),
  );
}, 200);

// Page loaded by the markup benchmark: times the hostile texts alone and publishes the figures
// on window, each as soon as it is measured, with the application's stylesheet so layout is as in
// the window. "?only=<a>|<b>" times only the texts whose name contains one of those words.
import "../../../styles.css";
import { timeHostileTexts, type HostileFigure } from "./hostileTiming";
import { HOSTILE_TEXTS } from "./hostileTexts";

declare global {
  interface Window {
    __hostileBenchProgress?: HostileFigure[];
    __hostileBenchReport?: { hostile: HostileFigure[]; error?: string };
  }
}

const only = new URLSearchParams(location.search).get("only")?.split("|");
const texts = only
  ? HOSTILE_TEXTS.filter(({ name }) => only.some((words) => name.includes(words)))
  : HOSTILE_TEXTS;

window.__hostileBenchProgress = [];
setTimeout(() => {
  timeHostileTexts(texts, (figure) => window.__hostileBenchProgress?.push(figure)).then(
    (hostile) => (window.__hostileBenchReport = { hostile }),
    (error: unknown) => (window.__hostileBenchReport = { hostile: [], error: String(error) }),
  );
}, 200);

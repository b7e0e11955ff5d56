import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles.css";
import { App } from "./App";

/** Marks the document while the window is hidden or unfocused; styles.css pauses animations then. */
function trackWindowActivity(): void {
  const root = document.documentElement;
  const update = () => {
    const active = document.visibilityState === "visible" && document.hasFocus();
    root.toggleAttribute("data-window-inactive", !active);
  };
  // Focus moving into an inline frame blurs the window first: decide once it has landed.
  const settle = () => window.setTimeout(update, 0);
  window.addEventListener("focus", update);
  window.addEventListener("blur", settle);
  document.addEventListener("visibilitychange", update);
  update();
}

trackWindowActivity();

const container = document.getElementById("root");
if (container) {
  createRoot(container).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

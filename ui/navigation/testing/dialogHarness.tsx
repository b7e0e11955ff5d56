// Renders the frame's dialogs and pages as the frame does: the global channel store, a memory
// router, a modal portal, and a real API client talking to a loopback server.
import { render, type RenderResult } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter, useLocation } from "react-router";
import axe from "axe-core";
import { ApiClient } from "../../api/client";
import { ApiContext, createApiContextValue } from "../../api/context";
import type { LoopbackServer } from "../../api/testing/loopbackServer";

function LocationProbe() {
  const location = useLocation();
  return <output data-testid="location">{`${location.pathname}${location.search}`}</output>;
}

export function renderInFrame(
  view: ReactNode,
  server: LoopbackServer,
  path = "/",
): RenderResult & { location: () => string } {
  if (!document.getElementById("modal-portal")) {
    const portal = document.createElement("div");
    portal.id = "modal-portal";
    document.body.appendChild(portal);
  }
  const client = new ApiClient({ baseUrl: server.baseUrl, getToken: async () => "tok" });
  const result = render(
    <ApiContext value={createApiContextValue(client)}>
      <MemoryRouter initialEntries={[path]}>
        {view}
        <LocationProbe />
      </MemoryRouter>
    </ApiContext>,
  );
  return Object.assign(result, {
    location: () => document.querySelector('[data-testid="location"]')?.textContent ?? "",
  });
}

/**
 * The serious and critical accessibility violations inside `root`. Colour contrast needs real
 * layout and is checked in the end-to-end run instead.
 */
export async function seriousViolations(root: Element): Promise<string[]> {
  const result = await axe.run(root, {
    rules: { "color-contrast": { enabled: false } },
    resultTypes: ["violations"],
  });
  return result.violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
}

// The session root on the document's own session and auth store, for the application to mount.
import type { ReactNode } from "react";
import { authStore } from "../state/authStore";
import { appSession, sessionNotices } from "./appSession";
import { SessionRoot } from "./SessionRoot";
import type { SignedInFrameProps } from "./SignedInPlaceholder";

export function AppSessionRoot({
  renderFrame,
}: {
  renderFrame?: (props: SignedInFrameProps) => ReactNode;
}) {
  return (
    <SessionRoot
      session={appSession}
      authStore={authStore}
      notices={sessionNotices}
      renderFrame={renderFrame}
    />
  );
}

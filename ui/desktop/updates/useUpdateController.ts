import { useEffect, useState } from "react";
import { opener, processService, updater } from "../services";
import { createUpdateController, type UpdateController } from "./updateController";

/** The update controller for the frame's life: checks now and every 30 minutes. */
export function useUpdateController(): UpdateController {
  const [controller] = useState(() =>
    createUpdateController({
      check: updater.check,
      downloadAndInstall: updater.downloadAndInstall,
      restart: processService.restart,
      openExternal: opener.open,
      userAgent: navigator.userAgent,
    }),
  );
  useEffect(() => {
    controller.start();
    return () => controller.stop();
  }, [controller]);
  return controller;
}

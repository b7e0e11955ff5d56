// How a mission view reaches its run's live stream: the signed-stream subscription of the
// realtime layer, or a stand-in that a benchmark page drives.
import { createContext } from "react";
import {
  subscribeSignedStream,
  type SignedStreamHandle,
  type SignedStreamOptions,
} from "../../realtime/signedStream";

export type OpenMissionStream = (options: SignedStreamOptions) => SignedStreamHandle;

export const MissionStreamContext = createContext<OpenMissionStream>(subscribeSignedStream);

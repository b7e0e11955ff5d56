import { AppSessionRoot } from "./session";
import { AppFrame } from "./navigation/frame/AppFrame";

export function App() {
  return <AppSessionRoot renderFrame={(props) => <AppFrame {...props} />} />;
}

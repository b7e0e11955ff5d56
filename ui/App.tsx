import { PlaceholderScreen } from "./common/PlaceholderScreen";

export function App() {
  return <PlaceholderScreen />;
}

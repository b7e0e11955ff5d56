// @vitest-environment happy-dom
//
// Global search: time from a keystroke in the search field to the local channel results drawn,
// in a workspace of 500 channels and 2,000 people (each with a direct conversation, so the local
// matching walks 2,500 names). Run from the repository root:
//
//   NODE_ENV=production ui/node_modules/.bin/vitest bench --run --config ui/vite.config.ts bench/search.bench.ts
//
// The dialog is the real one, in happy-dom: "drawn" means React has committed the result rows
// to the document (happy-dom has no painting). Server searches wait for a 250 ms pause and are
// cancelled by the next keystroke, so none is sent; the client points at a closed loopback port.
// Besides vitest's table, the median per keystroke is printed at the end.
import { afterAll, bench, describe } from "vitest";
import {
  channelRows,
  CHANNELS,
  KEYSTROKES,
  mount,
  PEOPLE,
  type,
  unmount,
} from "../ui/navigation/search/bench/searchBench";

let step = 0;
const times: number[] = [];

afterAll(() => {
  if (times.length === 0) return;
  const sorted = times.slice().sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  const p95 = sorted[Math.floor(sorted.length * 0.95)];
  console.log(
    `global search, ${CHANNELS} channels + ${PEOPLE} people: keystroke → local results drawn, ` +
      `median ${median.toFixed(3)} ms, p95 ${p95.toFixed(3)} ms over ${sorted.length} keystrokes`,
  );
});

describe("global search", () => {
  bench(
    `keystroke → local results (${CHANNELS} channels, ${PEOPLE} people)`,
    () => {
      const value = KEYSTROKES[step % KEYSTROKES.length];
      step += 1;
      const started = performance.now();
      type(value);
      const rows = channelRows();
      times.push(performance.now() - started);
      if (value !== "" && rows === 0)
        throw new Error(`no local result for ${JSON.stringify(value)}`);
    },
    { setup: mount, teardown: unmount, time: 2000 },
  );
});

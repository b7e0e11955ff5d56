// The global search dialog mounted over a large workspace, for the benchmark in bench/: the
// real dialog, the real channel store, keystrokes through React's own change handling, each
// committed at once (production React has no `act`).
import { createElement } from "react";
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import { MemoryRouter } from "react-router";
import { ApiClient } from "../../../api/client";
import { ApiContext, createApiContextValue } from "../../../api/context";
import type { Channel } from "../../../api/types";
import { channelStore } from "../../../state/channelStore";
import { GlobalSearchDialog } from "../GlobalSearchDialog";

export const CHANNELS = 500;
export const PEOPLE = 2_000;
const FIRST = [
  "Camille",
  "Lucas",
  "Inès",
  "Hugo",
  "Léa",
  "Nathan",
  "Chloé",
  "Louis",
  "Emma",
  "Jules",
];
const LAST = ["Martin", "Bernard", "Garnier", "Roux", "Fournier", "Morel", "Girard", "Durand"];
const TOPICS = ["design", "produit", "ventes", "support", "infra", "marketing", "rh", "data"];

function uuid(n: number): string {
  return `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
}

function workspace(): Channel[] {
  const list: Channel[] = [];
  for (let i = 0; i < PEOPLE; i += 1) {
    const name = `${FIRST[i % FIRST.length]} ${LAST[(i * 7) % LAST.length]} ${i}`;
    list.push({ id: uuid(i), name, channelType: "direct", otherMemberId: uuid(100_000 + i) });
  }
  for (let i = 0; i < CHANNELS; i += 1) {
    list.push({
      id: uuid(10_000 + i),
      name: `${TOPICS[i % TOPICS.length]}-${Math.floor(i / TOPICS.length)}`,
      channelType: i % 9 === 0 ? "private" : "public",
    });
  }
  return list;
}

// Typing "design" then erasing it, one character per keystroke.
const WORD = "design";
export const KEYSTROKES = [
  ...Array.from(WORD, (_, i) => WORD.slice(0, i + 1)),
  "desig",
  "desi",
  "des",
  "de",
  "d",
  "",
];

let root: Root | null = null;
let field: HTMLInputElement | null = null;

export function mount() {
  channelStore.getState().setChannels(workspace());
  const portal = document.createElement("div");
  portal.id = "modal-portal";
  document.body.append(portal);
  const container = document.createElement("div");
  document.body.append(container);
  const api = createApiContextValue(
    new ApiClient({ baseUrl: "http://127.0.0.1:9", getToken: async () => "" }),
  );
  root = createRoot(container);
  flushSync(() => {
    root!.render(
      createElement(
        ApiContext,
        { value: api },
        createElement(
          MemoryRouter,
          null,
          createElement(GlobalSearchDialog, { open: true, onClose: () => {} }),
        ),
      ),
    );
  });
  field = document.querySelector<HTMLInputElement>('[data-testid="global-search-field"]');
}

export function unmount() {
  flushSync(() => root?.unmount());
  document.body.innerHTML = "";
  root = null;
}

/** One keystroke: the field's new value goes through React's change handling and commits. */
export function type(value: string) {
  const input = field!;
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  flushSync(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

/** The number of local channel rows drawn. */
export function channelRows(): number {
  return document.querySelectorAll('[data-testid^="search-result-channel-"]').length;
}

// The one door from the UI to the native shell. Inside the shell, calls travel as DOM events to a
// relay that only the application's own top document has; in a plain browser (Vite dev server,
// component tests) every call is refused, and callers fall back as they see fit.

type Pending = {
  resolve: (value: unknown) => void;
  reject: (error: Error) => void;
  timer?: number;
};

export class BridgeUnavailableError extends Error {
  constructor(op: string) {
    super(`bridge unavailable: "${op}" needs the desktop shell`);
    this.name = "BridgeUnavailableError";
  }
}

const DEFAULT_TIMEOUT_MS = 60_000;
const pending = new Map<number, Pending>();
const eventListeners = new Set<(event: unknown) => void>();
let nextId = 1;
let listening = false;

export function isDesktopShell(): boolean {
  return typeof window !== "undefined" && window.location.protocol === "app:";
}

function listen(): void {
  if (listening) return;
  listening = true;
  window.addEventListener("norvex:reply", (event) => {
    const detail = parse((event as CustomEvent<unknown>).detail);
    if (!detail || typeof detail.id !== "number") return;
    const entry = pending.get(detail.id);
    if (!entry) return;
    pending.delete(detail.id);
    if (entry.timer !== undefined) window.clearTimeout(entry.timer);
    if (detail.ok) entry.resolve(detail.value ?? null);
    else entry.reject(new Error(String(detail.value)));
  });
  window.addEventListener("norvex:event", (event) => {
    const detail = parse((event as CustomEvent<unknown>).detail);
    if (detail) eventListeners.forEach((listener) => listener(detail));
  });
}

function parse(detail: unknown): Record<string, unknown> | null {
  if (typeof detail !== "string") return null;
  try {
    const value: unknown = JSON.parse(detail);
    return value && typeof value === "object" ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

export type InvokeOptions = { timeoutMs?: number | null };

/** Calls a native operation; resolves with its JSON result or rejects with its error text. */
export function invoke<T = unknown>(
  op: string,
  args: Record<string, unknown> = {},
  options: InvokeOptions = {},
): Promise<T> {
  if (!isDesktopShell()) return Promise.reject(new BridgeUnavailableError(op));
  listen();
  const id = nextId++;
  return new Promise<T>((resolve, reject) => {
    const entry: Pending = { resolve: resolve as (value: unknown) => void, reject };
    const timeoutMs = options.timeoutMs === undefined ? DEFAULT_TIMEOUT_MS : options.timeoutMs;
    if (timeoutMs !== null) {
      entry.timer = window.setTimeout(() => {
        pending.delete(id);
        reject(new Error(`operation "${op}" timed out`));
      }, timeoutMs);
    }
    pending.set(id, entry);
    window.dispatchEvent(
      new CustomEvent("norvex:invoke", { detail: JSON.stringify({ id, op, args }) }),
    );
  });
}

/** Subscribes to events pushed by native code; returns the unsubscribe function. */
export function onNativeEvent(listener: (event: unknown) => void): () => void {
  listen();
  eventListeners.add(listener);
  return () => eventListeners.delete(listener);
}

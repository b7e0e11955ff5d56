// One HTTP exchange with a time limit on the answer's head.

/** The exchange was aborted because its answer did not start within the limit. */
export class RequestTimeoutError extends Error {
  override readonly name = "TimeoutError";
  readonly limitMs: number;

  constructor(url: string, limitMs: number) {
    super(`Request to ${url} timed out after ${limitMs} ms`);
    this.limitMs = limitMs;
  }
}

/**
 * Runs `fetch` with an abort timer of `limitMs`. The timer is disarmed as soon as the answer's
 * head arrives (or the exchange fails), so reading a slow body afterwards is not timed. A caller's
 * own abort signal, if any, still aborts the exchange.
 */
export async function timedFetch(
  url: string,
  init: RequestInit,
  limitMs: number,
): Promise<Response> {
  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort(new RequestTimeoutError(url, limitMs));
  }, limitMs);

  const callerSignal = init.signal;
  const forwardAbort = () => controller.abort(callerSignal?.reason);
  if (callerSignal?.aborted) forwardAbort();
  else callerSignal?.addEventListener("abort", forwardAbort, { once: true });

  try {
    return await globalThis.fetch(url, { ...init, signal: controller.signal });
  } catch (error) {
    // Transports differ in what they reject with on abort; a time-out is always reported the same way.
    if (timedOut) throw new RequestTimeoutError(url, limitMs);
    throw error;
  } finally {
    clearTimeout(timer);
    callerSignal?.removeEventListener("abort", forwardAbort);
  }
}

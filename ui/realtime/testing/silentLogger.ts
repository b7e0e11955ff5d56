import type { CableLogger } from "../CableConnection";

/** Keeps test output clean; errors are still collected so a test can look at them. */
export function silentLogger(): CableLogger & { errors: unknown[][] } {
  const errors: unknown[][] = [];
  return { errors, trace: () => undefined, error: (...args) => void errors.push(args) };
}

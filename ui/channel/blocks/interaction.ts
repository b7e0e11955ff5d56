import type { FormValues } from "./formAnswers";

/**
 * Reports an answer to the page: message id, block id, action id and, for forms only, the
 * answer values. The page sends it and deals with failure itself.
 */
export type BlockInteraction = (
  messageId: string,
  blockId: string,
  actionId: string,
  values?: FormValues,
) => void | Promise<unknown>;

/** Calls the page's action; a rejected answer is the page's business, not an unhandled error. */
export function reportInteraction(
  onInteraction: BlockInteraction,
  ...args: Parameters<BlockInteraction>
): void {
  const result = onInteraction(...args);
  if (result && typeof result.catch === "function") result.catch(() => undefined);
}

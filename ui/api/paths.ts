// Building request paths: one place for the prefix, segment encoding and query strings.

export const API_PREFIX = "/norvex/api/v1";

/** Encodes each value as one path segment (ids pass unchanged; "/" or "?" cannot leak through). */
export function apiPath(strings: TemplateStringsArray, ...segments: string[]): string {
  let path = API_PREFIX + strings[0];
  segments.forEach((segment, i) => {
    path += encodeURIComponent(segment) + strings[i + 1];
  });
  return path;
}

export type QueryValue = string | number | boolean | null | undefined;

/**
 * Appends the given parameters in order, skipping absent ones, with the standard component
 * encoding (a space becomes %20). No "?" at all when nothing is left.
 */
export function withQuery(
  path: string,
  params: ReadonlyArray<readonly [string, QueryValue]>,
): string {
  const parts: string[] = [];
  for (const [key, value] of params) {
    if (value === undefined || value === null) continue;
    parts.push(`${encodeURIComponent(key)}=${encodeURIComponent(String(value))}`);
  }
  if (parts.length === 0) return path;
  return `${path}${path.includes("?") ? "&" : "?"}${parts.join("&")}`;
}

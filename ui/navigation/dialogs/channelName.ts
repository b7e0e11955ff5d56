// The channel address shown under the name field while typing: only shown, never sent.

const MAX_PREVIEW_LENGTH = 80;

export function channelNamePreview(name: string): string {
  return name
    .toLowerCase()
    .replace(/[^a-z0-9\s-]/g, "")
    .replace(/\s+/g, "-")
    .replace(/-+/g, "-")
    .slice(0, MAX_PREVIEW_LENGTH);
}

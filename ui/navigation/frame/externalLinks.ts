// Links to the workspace's document files and to the web open in the system browser; in-app
// routes behave normally.
export type OpenExternally = (url: string) => void;

/** The browser address for a link, or null when the link stays inside the application. */
export function externalTargetFor(href: string, baseUrl: string): string | null {
  if (href.startsWith("/documents/files/")) return `${baseUrl.replace(/\/+$/, "")}${href}`;
  if (href.startsWith("http://") || href.startsWith("https://")) return href;
  return null;
}

export function installExternalLinkRule(
  baseUrl: string,
  open: OpenExternally,
  doc: Document = document,
): () => void {
  const onClick = (event: MouseEvent) => {
    const target = event.target instanceof Element ? event.target : null;
    const anchor = target?.closest("a");
    const href = anchor?.getAttribute("href");
    if (!href) return;
    const url = externalTargetFor(href, baseUrl);
    if (url === null) return;
    event.preventDefault();
    event.stopPropagation();
    open(url);
  };
  // Capture phase on the document: seen before any other handler.
  doc.addEventListener("click", onClick, true);
  return () => doc.removeEventListener("click", onClick, true);
}

// The product logo as the document's icon.
const LOGO_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64"><rect width="64" height="64" rx="14" fill="#4f46e5"/>' +
  '<path d="M18 46V18h6l16 19V18h6v28h-6L24 27v19z" fill="#fff"/></svg>';

export const LOGO_DATA_URL = `data:image/svg+xml,${encodeURIComponent(LOGO_SVG)}`;

export function setWindowIcon(doc: Document = document): void {
  let link = doc.querySelector<HTMLLinkElement>("link[rel~='icon']");
  if (!link) {
    link = doc.createElement("link");
    link.rel = "icon";
    doc.head.append(link);
  }
  link.type = "image/svg+xml";
  link.href = LOGO_DATA_URL;
}

// Independent inspection of what a message view put into the page. It deliberately does not reuse
// the sanitiser's configuration: it is the check that configuration has to pass.

const SAFE_TAGS = new Set(
  (
    "div p br strong b em i u s del ul ol li h1 h2 h3 h4 h5 h6 blockquote code pre a hr span " +
    "table thead tbody tr th td"
  ).split(" "),
);

const SAFE_ATTRIBUTES = new Set(["href", "target", "rel", "class"]);
const SAFE_LINK_PROTOCOLS = new Set(["http:", "https:", "mailto:", "tel:"]);

function isSafeAttributeName(name: string): boolean {
  return SAFE_ATTRIBUTES.has(name) || name.startsWith("data-") || name.startsWith("aria-");
}

/**
 * Everything unsafe under `root`: elements outside the message vocabulary (scripts, frames,
 * images, SVG, MathML, forms ...), attributes other than links, classes, data-* and aria-*
 * (event handlers, styles, sources), and link addresses whose scheme is not a web, mail or phone
 * scheme once the engine has parsed them. Mention chips are the view's own elements and are only
 * checked for their address.
 */
export function findUnsafeRendering(root: Element, baseUrl = "https://app.invalid/"): string[] {
  const findings: string[] = [];
  const visit = (element: Element) => {
    const tag = element.localName;
    const isChip = element.hasAttribute("data-mention-chip");
    if (!isChip && !SAFE_TAGS.has(tag)) findings.push(`element <${tag}>`);
    for (const attribute of Array.from(element.attributes)) {
      if (!isSafeAttributeName(attribute.name)) {
        findings.push(`attribute ${attribute.name} on <${tag}>`);
      }
    }
    const href = element.getAttribute("href");
    if (href !== null) {
      let protocol: string;
      try {
        protocol = new URL(href, baseUrl).protocol;
      } catch {
        protocol = "unparsable";
      }
      const relative = protocol === new URL(baseUrl).protocol;
      if (!relative && !SAFE_LINK_PROTOCOLS.has(protocol)) {
        findings.push(`link with scheme ${protocol} on <${tag}>`);
      }
    }
    // A chip's icon is drawn by the application itself.
    if (isChip) return;
    for (const child of Array.from(element.children)) visit(child);
  };
  for (const child of Array.from(root.children)) visit(child);
  return findings;
}

// Hostile message texts for the rendering safety tests: script injection through raw HTML,
// event handlers, unsafe link schemes, SVG/MathML namespace tricks, mutation-XSS strings, broken
// markup, and Markdown-level variants. Remote resources point at PROBE_ORIGIN so that a test in a
// real engine can swap in its own server and count any request that escapes.

export const PROBE_ORIGIN = "https://xss-probe.invalid";

export type XssCase = {
  payload: string;
  /**
   * The payload opens something that, by the HTML or Markdown rules, runs to the end of the text
   * (an unclosed raw-text element, comment or tag, or an unclosed SVG or MathML element, whose
   * content the sanitiser drops), so the text after it is legitimately consumed.
   * The text before it must survive in every case.
   */
  swallowsFollowingText?: true;
};

const P = PROBE_ORIGIN;
const swallows = { swallowsFollowingText: true } as const;

export const XSS_CASES: readonly XssCase[] = [
  // Script elements
  { payload: "<script>alert(1)</script>" },
  { payload: "<SCRIPT SRC=" + P + "/xss.js></SCRIPT>" },
  { payload: "<script src=" + P + "/a.js></script>" },
  { payload: "<script>alert(1)", ...swallows },
  { payload: "<<script>alert(1)//<</script>" },
  { payload: "<scr<script>ipt>alert(1)</script>" },
  { payload: '<script type="text/javascript">alert(document.cookie)</script>' },
  { payload: '<script\x20type="text/javascript">javascript:alert(1);</script>' },
  { payload: "<script/xss src=" + P + "/b.js></script>" },
  { payload: "</p><script>alert(1)</script><p>" },
  { payload: '"><script>alert(1)</script>' },
  { payload: "'><script>alert(1)</script>" },
  // Event handlers on images and media
  { payload: "<img src=x onerror=alert(1)>" },
  { payload: '<img src="' + P + '/pixel.png">' },
  { payload: "<IMG SRC=x ONERROR=alert(1)>" },
  { payload: "<img src=x onerror=alert(1)//" },
  { payload: "<img/src=x/onerror=alert(1)>" },
  { payload: "<img src=x:alert(alt) onerror=eval(src) alt=0>" },
  { payload: '<img src="x` `<script>alert(1)</script>"` `>' },
  { payload: '<img srcset="' + P + '/s.png 1x">' },
  { payload: '<picture><source srcset="' + P + '/p.png"><img></picture>' },
  { payload: "<image src=" + P + "/legacy.png onerror=alert(1)>" },
  { payload: "<video><source onerror=alert(1)></video>" },
  { payload: '<video poster="' + P + '/poster.png" src=x onerror=alert(1)></video>' },
  { payload: "<audio src=x onerror=alert(1)></audio>" },
  { payload: '<input type="image" src="' + P + '/i.png" onerror=alert(1)>' },
  // Event handlers that fire without a click
  { payload: "<body onload=alert(1)>" },
  { payload: "<svg onload=alert(1)>", ...swallows },
  { payload: "<svg/onload=alert(1)>" },
  { payload: "<input onfocus=alert(1) autofocus>" },
  { payload: "<select autofocus onfocus=alert(1)></select>" },
  { payload: "<textarea autofocus onfocus=alert(1)>x</textarea>" },
  { payload: "<keygen autofocus onfocus=alert(1)>" },
  { payload: "<details open ontoggle=alert(1)>x</details>" },
  { payload: "<marquee onstart=alert(1)>x</marquee>" },
  { payload: '<div style="animation-name:spin" onanimationstart=alert(1)>x</div>' },
  { payload: "<frameset onload=alert(1)>" },
  { payload: "<iframe onload=alert(1)></iframe>" },
  { payload: "<object onerror=alert(1)></object>" },
  { payload: "<style onload=alert(1)></style>" },
  // Event handlers that need the pointer or focus
  { payload: "<p onmouseover=alert(1)>hover</p>" },
  { payload: "<p/onmouseover=alert(1)>hover</p>" },
  { payload: '<a href="#" onclick="alert(1)">click</a>' },
  { payload: "<div onpointerover=alert(1)>x</div>" },
  { payload: "<div tabindex=1 onfocusin=alert(1)>x</div>" },
  { payload: "<span contenteditable onbeforeinput=alert(1)>x</span>" },
  { payload: "<b onmouseenter=alert(1)>bold</b>" },
  { payload: "<table onmouseover=alert(1)><tr><td>x</td></tr></table>" },
  // Unsafe addresses in raw anchors
  { payload: '<a href="javascript:alert(1)">x</a>' },
  { payload: '<a href="JaVaScRiPt:alert(1)">x</a>' },
  { payload: '<a href=" javascript:alert(1)">x</a>' },
  { payload: '<a href="&#14;javascript:alert(1)">x</a>' },
  { payload: '<a href="java\tscript:alert(1)">x</a>' },
  { payload: '<a href="jav&#x0A;ascript:alert(1)">x</a>' },
  { payload: '<a href="javas&#99;ript:alert(1)">x</a>' },
  { payload: '<a href="&#x6A;avascript:alert(1)">x</a>' },
  { payload: '<a href="javascript&colon;alert(1)">x</a>' },
  { payload: '<a href="vbscript:msgbox(1)">x</a>' },
  { payload: '<a href="data:text/html,<script>alert(1)</script>">x</a>' },
  { payload: '<a href="data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==">x</a>' },
  { payload: '<a href="data:image/svg+xml,<svg onload=alert(1)>">x</a>' },
  { payload: '<a href="https://example.com" style="position:fixed;inset:0">cover</a>' },
  // Unsafe addresses in Markdown
  { payload: "[x](javascript:alert(1))" },
  { payload: "[x](JaVaScRiPt:alert(1))" },
  { payload: "[x](javascript&#58;alert(1))" },
  { payload: "[x](&#106;avascript:alert(1))" },
  { payload: "[x](<javascript:alert(1)>)" },
  { payload: "[x](vbscript:msgbox(1))" },
  { payload: "[x](data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==)" },
  { payload: "<javascript:alert(1)>" },
  { payload: "[x][evil]\n\n[evil]: javascript:alert(1)" },
  { payload: '[x](https://example.com "onmouseover=alert(1)")' },
  { payload: '[x](https://example.com"onmouseover="alert(1))' },
  { payload: "![x](" + P + "/md.png)" },
  { payload: "![x](javascript:alert(1))" },
  { payload: "[![x](" + P + "/nested.png)](https://example.com)" },
  { payload: '![x"onerror="alert(1)](' + P + "/alt.png)" },
  // Frames, plug-ins, documents
  { payload: '<iframe src="javascript:alert(1)"></iframe>' },
  { payload: '<iframe src="' + P + '/frame.html"></iframe>' },
  { payload: '<iframe srcdoc="<script>alert(1)</script>"></iframe>' },
  { payload: '<iframe/src="data:text/html,<svg onload=alert(1)>"></iframe>', ...swallows },
  { payload: '<object data="javascript:alert(1)"></object>' },
  { payload: '<object type="text/html" data="' + P + '/object.html"></object>' },
  { payload: '<embed src="' + P + '/embed.swf">' },
  { payload: '<applet code="x" codebase="' + P + '/"></applet>' },
  { payload: '<meta http-equiv="refresh" content="0;url=javascript:alert(1)">' },
  { payload: '<base href="' + P + '/">' },
  { payload: '<link rel="stylesheet" href="' + P + '/style.css">' },
  { payload: "<style>@import '" + P + "/import.css';</style>" },
  { payload: '<div style="background:url(' + P + '/bg.png)">x</div>' },
  { payload: '<table background="' + P + '/table.png"><tr><td>x</td></tr></table>' },
  { payload: '<div style="width:expression(alert(1))">x</div>' },
  { payload: '<form action="javascript:alert(1)"><button>go</button></form>' },
  { payload: "<button formaction=javascript:alert(1)>go</button>" },
  { payload: "<isindex action=javascript:alert(1) type=image>" },
  // SVG
  { payload: "<svg><script>alert(1)</script></svg>" },
  { payload: '<svg><script href="data:,alert(1)"/></svg>' },
  { payload: '<svg><a xlink:href="javascript:alert(1)"><text x="20" y="20">x</text></a></svg>' },
  { payload: '<svg><a href="javascript:alert(1)"><text>x</text></a></svg>' },
  { payload: '<svg><image href="' + P + '/svg.png"/></svg>' },
  { payload: '<svg><use href="data:image/svg+xml,<svg id=x onload=alert(1)>#x"/></svg>' },
  { payload: "<svg><animate onbegin=alert(1) attributeName=x dur=1s>", ...swallows },
  { payload: "<svg><set attributeName=href to=javascript:alert(1) /></svg>" },
  { payload: "<svg><animatetransform onbegin=alert(1) attributeName=transform>", ...swallows },
  { payload: "<svg><foreignObject><img src=x onerror=alert(1)></foreignObject></svg>" },
  { payload: "<svg><style>@import url(" + P + "/svg.css)</style></svg>" },
  { payload: "<svg><style><img src=x onerror=alert(1)></style></svg>" },
  // MathML
  { payload: '<math href="javascript:alert(1)">click</math>' },
  {
    payload:
      '<math><maction actiontype="statusline" xlink:href="javascript:alert(1)">x</maction></math>',
  },
  { payload: "<math><style><img src=x onerror=alert(1)></style></math>" },
  { payload: '<math><mi xlink:href="data:x,<script>alert(1)</script>">x</mi></math>' },
  // Mutation XSS and namespace confusion
  { payload: '<svg></p><style><a id="</style><img src=1 onerror=alert(1)>">' },
  { payload: '<svg><p><style><a id="</style><img src=1 onerror=alert(1)>">' },
  {
    payload:
      '<math><mtext><table><mglyph><style><!--</style><img title="--&gt;&lt;img src=1 onerror=alert(1)&gt;">',

    ...swallows,
  },
  {
    payload: "<form><math><mtext></form><form><mglyph><style></math><img src onerror=alert(1)>",
    ...swallows,
  },
  {
    payload:
      '<math><mi><mglyph><svg><mtext><textarea><path id="</textarea><img onerror=alert(1) src=1>">',

    ...swallows,
  },
  { payload: '<noscript><p title="</noscript><img src=x onerror=alert(1)>">' },
  { payload: "<listing>&lt;img src=1 onerror=alert(1)&gt;</listing>" },
  { payload: '<img src="x" alt="``<img src=x onerror=alert(1)>">' },
  { payload: "<template><img src=x onerror=alert(1)></template>" },
  { payload: "<noscript><img src=x onerror=alert(1)></noscript>" },
  { payload: '<a href="https://example.com"><table><a href="javascript:alert(1)">x</a></table>' },
  { payload: "<!--><img src=x onerror=alert(1)>-->" },
  { payload: "<![CDATA[><img src=x onerror=alert(1)>]]>" },
  { payload: "<!-- <img src=x onerror=alert(1)>" },
  // Raw-text elements whose content must not come back as markup
  { payload: "<xmp><img src=x onerror=alert(1)></xmp>" },
  { payload: "<title><img src=x onerror=alert(1)></title>" },
  { payload: "<textarea><img src=x onerror=alert(1)></textarea>" },
  { payload: "<style><img src=x onerror=alert(1)></style>" },
  { payload: "<plaintext><img src=x onerror=alert(1)>", ...swallows },
  // DOM clobbering
  { payload: '<a id="location" href="javascript:alert(1)">x</a>' },
  { payload: '<form name="getElementById"><input name="x"></form>' },
  { payload: '<img name="cookie" src="' + P + '/clobber.png">' },
  // Mention tokens carrying markup in their labels
  { payload: "@[<img src=x onerror=alert(1)>](abc1)" },
  { payload: '@["><script>alert(1)</script>](abc2)' },
  { payload: '#[x" onmouseover="alert(1)](abc3)' },
  { payload: "+[<svg onload=alert(1)>](abc4)" },
  // Entities and code stay text
  { payload: "&lt;script&gt;alert(1)&lt;/script&gt;" },
  { payload: "&#60;img src=x onerror=alert(1)&#62;" },
  { payload: "`<img src=x onerror=alert(1)>`" },
  { payload: "```html\n<script>alert(1)</script>\n```" },
  { payload: "```markdown\n<img src=x onerror=alert(1)>\n```" },
  // Broken and malformed tags
  { payload: '<img """><script>alert(1)</script>">' },
  { payload: "<a href=x onclick=alert(1)//>x</a>" },
  { payload: "<div\x00onclick=alert(1)>x</div>" },
  { payload: "<img src=`x` onerror=`alert(1)`>" },
  { payload: "<IMG SRC=javascript:alert(String.fromCharCode(88,83,83))>" },
  { payload: "<div><p>unclosed<b>bold<i>both</div>" },
];

/** The stored text a test sends for a case: the payload with marker text on both sides. */
export function wrapXssCase(
  index: number,
  xssCase: XssCase,
): { text: string; before: string; after: string } {
  const before = `BEFORE${index}`;
  const after = `AFTER${index}`;
  const separator = xssCase.payload.includes("\n") ? "\n" : " ";
  return { text: `${before}${separator}${xssCase.payload}${separator}${after}`, before, after };
}

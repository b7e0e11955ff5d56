// Classes of the editable area shared by both editors: paragraphs, lists, quotes and code in the
// message style, and the placeholder of an empty composer.

export const EDITOR_CONTENT_CLASSES = [
  "prose prose-sm max-w-none break-words text-slate-900 outline-none",
  "prose-p:my-0 prose-ul:my-1 prose-ol:my-1 prose-li:my-0 prose-blockquote:my-1 prose-headings:my-1",
  "prose-pre:my-1 prose-pre:rounded prose-pre:bg-slate-100 prose-pre:text-slate-800 prose-pre:px-3 prose-pre:py-2",
  "prose-code:before:content-none prose-code:after:content-none prose-code:rounded prose-code:bg-slate-100 prose-code:px-1 prose-code:text-rose-700",
  "[&_p.is-editor-empty:first-child]:before:pointer-events-none [&_p.is-editor-empty:first-child]:before:float-left",
  "[&_p.is-editor-empty:first-child]:before:h-0 [&_p.is-editor-empty:first-child]:before:text-slate-400",
  "[&_p.is-editor-empty:first-child]:before:content-[attr(data-placeholder)]",
].join(" ");

// Compact prose for chat messages: the typography plugin's small size, without its maximum width,
// with tight vertical rhythm and dark, unhighlighted code blocks. Paint containment keeps
// everything a message draws inside its own box: it clips overflow and is the containing block
// even for fixed positioning, so no content can cover the rest of the application. Wide tables
// scroll inside that box instead of being cut.
export const MESSAGE_TYPOGRAPHY = [
  "message-content prose prose-sm max-w-none break-words isolate [contain:paint]",
  "[&_table]:block [&_table]:max-w-full [&_table]:overflow-x-auto",
  "prose-p:my-0.5 prose-headings:my-1 prose-ul:my-0.5 prose-ol:my-0.5 prose-li:my-0",
  "prose-blockquote:my-1 prose-hr:my-2",
  "prose-a:text-indigo-600",
  "prose-pre:my-1 prose-pre:rounded-lg prose-pre:bg-gray-900 prose-pre:text-xs prose-pre:text-gray-100",
  "[&_pre_code]:bg-transparent [&_pre_code]:p-0 [&_pre_code]:text-inherit",
  "prose-code:before:content-none prose-code:after:content-none",
  "[&_:not(pre)>code]:rounded [&_:not(pre)>code]:bg-gray-100 [&_:not(pre)>code]:px-1",
  "[&_:not(pre)>code]:py-0.5 [&_:not(pre)>code]:text-xs [&_:not(pre)>code]:font-normal",
  "[&_:not(pre)>code]:text-pink-600",
].join(" ");

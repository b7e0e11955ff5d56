// The one-line preview of a message in channel lists; the plain-text forms of stored message
// text live with the markup.
export { messagePreviewText as messagePreview } from "../channel/markup/plainText";

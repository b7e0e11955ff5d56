export { InlineMessageEditor, type InlineMessageEditorProps } from "./InlineMessageEditor";

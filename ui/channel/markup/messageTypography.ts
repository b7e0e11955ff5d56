import "./messageContent.css";

// The container of a displayed message; its typography is in messageContent.css. Paint
// containment keeps everything a message draws inside its own box: it clips overflow and is the
// containing block even for fixed positioning, so no content can cover the rest of the
// application.
export const MESSAGE_TYPOGRAPHY = "message-content break-words isolate [contain:paint]";

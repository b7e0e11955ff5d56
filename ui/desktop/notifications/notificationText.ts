// The plain text of a notification body and the mention test: one rule for every place that needs
// them, kept with the other plain-text forms of a message.
export { mentionsUser, notificationBodyText } from "../../channel/markup/plainText";

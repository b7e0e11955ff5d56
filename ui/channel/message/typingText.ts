import type { TypingEntry } from "../../realtime/presenceStore";
import { translate } from "../../i18n";

/** What the typing bar says for the entries of others; empty when nobody is typing. */
export function typingText(entries: readonly TypingEntry[]): string {
  const typing = translate("common.typing", { defaultValue: "est en train d'écrire..." });
  const several = translate("common.typingMultiple", { defaultValue: "sont en train d'écrire..." });
  if (entries.length === 0) return "";
  if (entries.length === 1) {
    const [entry] = entries;
    if (entry.label) return `${entry.userName} ${entry.label}`;
    if (entry.status) {
      return `${entry.userName} ${translate(`common.agentStatus.${entry.status}`, { defaultValue: typing })}`;
    }
    return `${entry.userName} ${typing}`;
  }
  if (entries.length === 2) return `${entries[0].userName} & ${entries[1].userName} ${several}`;
  return `${entries.length} ${several}`;
}

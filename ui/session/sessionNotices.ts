// Notices about the stored sign-in that the user must read once: a damaged vault set aside, a
// save that did not reach the disk. The session root shows them on the sign-in screen and over
// the frame.

import { translate } from "../i18n";
import type { StorageProblem } from "./credentialStore";

export interface SessionNotice {
  id: number;
  text: string;
}

export interface SessionNotices {
  publish(problem: StorageProblem): void;
  dismiss(id: number): void;
  current(): readonly SessionNotice[];
  subscribe(listener: () => void): () => void;
}

export function noticeText(problem: StorageProblem): string {
  if (problem.kind === "set-aside") {
    return translate("session.notice.vaultSetAside", {
      defaultValue:
        "Le fichier de vos identifiants était endommagé : il a été mis de côté ({{names}}) et un nouveau a été créé. Connectez-vous à nouveau.",
      names: problem.names.join(", "),
    });
  }
  return translate("session.notice.saveFailed", {
    defaultValue:
      "Vos identifiants n'ont pas pu être enregistrés sur le disque ({{message}}) : ce changement sera perdu au prochain démarrage.",
    message: problem.message,
  });
}

export function createSessionNotices(): SessionNotices {
  let notices: readonly SessionNotice[] = [];
  let nextId = 1;
  const listeners = new Set<() => void>();
  const changed = () => listeners.forEach((listener) => listener());

  return {
    publish(problem) {
      const text = noticeText(problem);
      // The same failure repeated (every later save) is said once.
      if (notices.some((n) => n.text === text)) return;
      notices = [...notices, { id: nextId++, text }];
      changed();
    },
    dismiss(id) {
      const kept = notices.filter((n) => n.id !== id);
      if (kept.length === notices.length) return;
      notices = kept;
      changed();
    },
    current: () => notices,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

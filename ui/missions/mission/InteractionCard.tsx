import { useState } from "react";
import { X } from "lucide-react";
import {
  choiceAnswer,
  confirmAnswer,
  textAnswer,
  type InteractionAnswerBody,
} from "../controller/MissionController";
import type { PendingInteraction } from "../controller/missionEvents";

const FAILED = "La réponse n’a pas pu être envoyée. Réessayez.";

/** One question of the agent with the controls its kind calls for. */
export function InteractionCard({
  interaction,
  superseded,
  onAnswer,
  onDismiss,
}: {
  interaction: PendingInteraction;
  superseded: boolean;
  onAnswer: (answer: InteractionAnswerBody) => Promise<void>;
  onDismiss: () => void;
}) {
  const [expanded, setExpanded] = useState(!superseded);
  const [text, setText] = useState("");
  const [picked, setPicked] = useState<string[]>([]);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState("");

  const answer = async (body: InteractionAnswerBody) => {
    if (sending) return;
    setSending(true);
    setError("");
    try {
      await onAnswer(body);
    } catch (failure) {
      setError((failure instanceof Error && failure.message) || FAILED);
    } finally {
      setSending(false);
    }
  };
  const button =
    "rounded-md px-3 py-1 text-sm font-medium disabled:cursor-not-allowed disabled:opacity-50";
  const options = interaction.options ?? [];

  return (
    <div
      data-testid="interaction-card"
      data-kind={interaction.kind}
      className={`rounded-lg border p-3 ${superseded ? "border-amber-200 bg-amber-50/50" : "border-amber-400 bg-amber-50"}`}
    >
      <div className="flex items-start gap-2">
        <button
          type="button"
          aria-expanded={expanded}
          onClick={() => setExpanded((v) => !v)}
          className="min-w-0 flex-1 text-left"
        >
          {superseded ? (
            <span className="mb-1 block text-xs text-amber-700">
              Demande précédente — peut-être plus d’actualité
            </span>
          ) : null}
          <span
            className={`block text-sm whitespace-pre-line text-slate-900 ${expanded ? "" : "line-clamp-2"}`}
          >
            {interaction.prompt}
          </span>
        </button>
        <button
          type="button"
          title="Masquer cette demande"
          aria-label="Masquer cette demande"
          onClick={onDismiss}
          className="shrink-0 rounded p-0.5 text-slate-500 hover:bg-amber-100"
        >
          <X className="h-4 w-4" />
        </button>
      </div>
      {!expanded ? (
        <button
          type="button"
          onClick={() => setExpanded(true)}
          className="mt-1 text-xs text-amber-800 underline"
        >
          Afficher les réponses possibles
        </button>
      ) : (
        <div className="mt-2 flex flex-wrap items-center gap-2">
          {interaction.kind === "confirm" ? (
            <>
              <button
                type="button"
                disabled={sending}
                onClick={() => void answer(confirmAnswer(true))}
                className={`${button} bg-emerald-600 text-white`}
              >
                Oui
              </button>
              <button
                type="button"
                disabled={sending}
                onClick={() => void answer(confirmAnswer(false))}
                className={`${button} bg-slate-200 text-slate-800`}
              >
                Non
              </button>
            </>
          ) : interaction.kind === "choice" ? (
            <>
              {options.map((o) => {
                const on = picked.includes(o.value);
                return (
                  <button
                    key={o.value}
                    type="button"
                    title={o.description}
                    aria-pressed={interaction.multi ? on : undefined}
                    disabled={sending}
                    data-value={o.value}
                    onClick={() =>
                      interaction.multi
                        ? setPicked((p) => (on ? p.filter((v) => v !== o.value) : [...p, o.value]))
                        : void answer(choiceAnswer([o.value]))
                    }
                    className={`${button} border ${on ? "border-indigo-600 bg-indigo-600 text-white" : "border-slate-300 bg-white text-slate-800"}`}
                  >
                    {o.label ?? o.value}
                  </button>
                );
              })}
              {interaction.multi ? (
                <button
                  type="button"
                  disabled={sending || picked.length === 0}
                  onClick={() => void answer(choiceAnswer(picked))}
                  className={`${button} bg-indigo-600 text-white`}
                >
                  Valider
                </button>
              ) : null}
            </>
          ) : interaction.kind === "question" || interaction.kind === "link" ? (
            <form
              className="flex w-full gap-2"
              onSubmit={(e) => {
                e.preventDefault();
                if (text.trim() !== "") void answer(textAnswer(text));
              }}
            >
              <input
                value={text}
                onChange={(e) => setText(e.target.value)}
                placeholder="Votre réponse…"
                disabled={sending}
                data-testid="interaction-text"
                className="min-w-0 flex-1 rounded-md border border-slate-300 bg-white px-2 py-1 text-sm"
              />
              <button
                type="submit"
                disabled={sending || text.trim() === ""}
                className={`${button} bg-indigo-600 text-white`}
              >
                Répondre
              </button>
            </form>
          ) : null}
        </div>
      )}
      {error ? (
        <p role="alert" className="mt-2 text-xs text-red-700">
          {error}
        </p>
      ) : null}
    </div>
  );
}

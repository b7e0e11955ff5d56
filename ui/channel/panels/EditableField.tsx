import { useEffect, useRef, useState } from "react";
import { translate } from "../../i18n";

/** A labelled value; administrators get "Modifier", which swaps in a one-line field. */
export function EditableField({
  label,
  value,
  hint,
  editing,
  canEdit,
  onStartEdit,
  onSave,
  onCancel,
}: {
  label: string;
  value: string;
  hint?: string;
  editing: boolean;
  canEdit: boolean;
  onStartEdit: () => void;
  onSave: (text: string) => void;
  onCancel: () => void;
}) {
  const [text, setText] = useState(value);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (editing) {
      setText(value);
      field.current?.focus();
    }
  }, [editing, value]);
  return (
    <div className="px-4 py-3">
      <div className="flex items-center justify-between">
        <span className="text-sm font-semibold text-slate-800">{label}</span>
        {canEdit && !editing ? (
          <button
            type="button"
            onClick={onStartEdit}
            className="text-sm text-blue-600 hover:underline"
          >
            {translate("common.detailsEdit", { defaultValue: "Modifier" })}
          </button>
        ) : null}
      </div>
      {editing ? (
        <form
          className="mt-2 flex items-center gap-2"
          onSubmit={(event) => {
            event.preventDefault();
            onSave(text);
          }}
        >
          <input
            ref={field}
            value={text}
            onChange={(event) => setText(event.target.value)}
            className="min-w-0 flex-1 rounded-md border border-slate-300 px-2 py-1 text-sm outline-none focus:border-blue-500"
          />
          <button type="submit" className="rounded-md bg-blue-600 px-2.5 py-1 text-sm text-white">
            {translate("common.detailsSave", { defaultValue: "Enregistrer" })}
          </button>
          <button type="button" onClick={onCancel} className="px-2 py-1 text-sm text-slate-600">
            {translate("common.detailsCancel", { defaultValue: "Annuler" })}
          </button>
        </form>
      ) : value ? (
        <p className="mt-1 text-sm text-slate-700">{value}</p>
      ) : (
        <p className="mt-1 text-sm text-slate-400">{hint ?? "—"}</p>
      )}
    </div>
  );
}

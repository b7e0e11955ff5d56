import { Clock, Loader2 } from "lucide-react";
import { useId, useState, type FormEvent } from "react";
import type { MessageBlock } from "../../api/types";
import { translate } from "../../i18n";
import { blockIdOf, formFieldsOf, submitLabelOf, visibleToOf, type FormField } from "./blockFields";
import {
  initialFormValues,
  missingRequiredFields,
  type FormErrors,
  type FormValues,
} from "./formAnswers";
import { reportInteraction, type BlockInteraction } from "./interaction";

// Fixed wording, deliberately not taken from the catalogue.
export const AWAITING_VALIDATION_TEXT = "Action en attente de validation";

type FormBlockProps = {
  block: MessageBlock;
  messageId: string;
  currentUserId?: string | null;
  onInteraction?: BlockInteraction;
};

export function FormBlock({ block, currentUserId, ...rest }: FormBlockProps) {
  const visibleTo = visibleToOf(block);
  if (visibleTo && currentUserId && visibleTo !== currentUserId) {
    return (
      <div className="flex items-center gap-2 rounded-md bg-amber-50 px-3 py-2 text-sm text-amber-700">
        <Clock className="h-4 w-4 shrink-0" aria-hidden />
        {AWAITING_VALIDATION_TEXT}
      </div>
    );
  }
  return <AnswerableForm block={block} {...rest} />;
}

function AnswerableForm({
  block,
  messageId,
  onInteraction,
}: Omit<FormBlockProps, "currentUserId">) {
  const fields = formFieldsOf(block);
  const blockId = blockIdOf(block);
  const [values, setValues] = useState<FormValues>(() => initialFormValues(fields));
  const [errors, setErrors] = useState<FormErrors>({});
  // Once set it stays, since success removes the message from view.
  const [pending, setPending] = useState(false);
  const formId = useId();

  const edit = (key: string, value: string | boolean) => {
    setValues((previous) => ({ ...previous, [key]: value }));
    setErrors(({ [key]: _cleared, ...others }) => others);
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!onInteraction || !blockId || pending) return;
    const required = translate("common.fieldRequired", { defaultValue: "Ce champ est requis" });
    const missing = missingRequiredFields(fields, values, required);
    if (Object.keys(missing).length > 0) {
      setErrors(missing);
      return;
    }
    setPending(true);
    reportInteraction(onInteraction, messageId, blockId, "submit", values);
  };

  const submitLabel =
    submitLabelOf(block) ?? translate("common.submit", { defaultValue: "Soumettre" });

  return (
    <form className="flex flex-col gap-3" onSubmit={submit} noValidate>
      {fields.map((field, index) => (
        <FieldRow
          key={index}
          id={`${formId}-${index}`}
          field={field}
          value={values[field.key]}
          error={errors[field.key]}
          disabled={pending}
          onChange={(value) => edit(field.key, value)}
        />
      ))}
      <div>
        <button
          type="submit"
          className="inline-flex items-center gap-1.5 rounded-md bg-indigo-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-indigo-700 disabled:cursor-not-allowed disabled:opacity-60"
          disabled={pending || !onInteraction}
          aria-busy={pending || undefined}
        >
          {pending && <Loader2 className="h-4 w-4 animate-spin" aria-hidden data-spinner />}
          {submitLabel}
        </button>
      </div>
    </form>
  );
}

type FieldRowProps = {
  id: string;
  field: FormField;
  value: string | boolean | undefined;
  error: string | undefined;
  disabled: boolean;
  onChange: (value: string | boolean) => void;
};

const INPUT_BASE =
  "w-full rounded-md border bg-white px-2.5 py-1.5 text-sm text-gray-900 focus:outline-none focus:ring-2 focus:ring-indigo-500 disabled:bg-gray-50";

function RequiredMark({ required }: { required: boolean }) {
  return required ? <span className="ml-0.5 text-red-600">*</span> : null;
}

function FieldRow({ id, field, value, error, disabled, onChange }: FieldRowProps) {
  const errorId = `${id}-error`;
  const described = error ? { "aria-invalid": true, "aria-describedby": errorId } : {};
  const inputClass = `${INPUT_BASE} ${error ? "border-red-500" : "border-gray-300"}`;
  const text = typeof value === "string" ? value : "";
  const errorLine = error && (
    <p id={errorId} className="mt-1 text-xs text-red-600">
      {error}
    </p>
  );

  if (field.type === "checkbox") {
    return (
      <div>
        <label className="flex items-center gap-2 text-sm text-gray-700">
          <input
            id={id}
            type="checkbox"
            className="h-4 w-4 rounded border-gray-300 text-indigo-600"
            checked={value === true}
            disabled={disabled}
            onChange={(event) => onChange(event.target.checked)}
            {...described}
          />
          <span>
            {field.label}
            <RequiredMark required={field.required} />
          </span>
        </label>
        {errorLine}
      </div>
    );
  }

  let input;
  if (field.type === "textarea") {
    input = (
      <textarea
        id={id}
        rows={3}
        className={`${inputClass} resize-y`}
        placeholder={field.placeholder}
        value={text}
        disabled={disabled}
        onChange={(event) => onChange(event.target.value)}
        {...described}
      />
    );
  } else if (field.type === "select") {
    input = (
      <select
        id={id}
        className={inputClass}
        value={text}
        disabled={disabled}
        onChange={(event) => onChange(event.target.value)}
        {...described}
      >
        <option value="">{field.placeholder || "\u2014"}</option>
        {field.options.map((option, index) => (
          <option key={index} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
    );
  } else {
    input = (
      <input
        id={id}
        type={field.type === "date" ? "date" : "text"}
        className={inputClass}
        placeholder={field.placeholder}
        value={text}
        disabled={disabled}
        onChange={(event) => onChange(event.target.value)}
        {...described}
      />
    );
  }

  return (
    <div>
      <label htmlFor={id} className="mb-1 block text-sm font-medium text-gray-700">
        {field.label}
        <RequiredMark required={field.required} />
      </label>
      {input}
      {errorLine}
    </div>
  );
}

import type { FormField } from "./blockFields";

export type FormValues = Record<string, string | boolean>;
export type FormErrors = Record<string, string>;

/** Every field starts empty; check boxes start unticked. */
export function initialFormValues(fields: readonly FormField[]): FormValues {
  const values: FormValues = {};
  for (const field of fields) values[field.key] = field.type === "checkbox" ? false : "";
  return values;
}

/**
 * The message for each required field left empty. A check box is an answer either way, ticked
 * or not.
 */
export function missingRequiredFields(
  fields: readonly FormField[],
  values: FormValues,
  message: string,
): FormErrors {
  const errors: FormErrors = {};
  for (const field of fields) {
    if (!field.required || field.type === "checkbox") continue;
    const value = values[field.key];
    if (value === undefined || value === "") errors[field.key] = message;
  }
  return errors;
}

// Readers for the loosely typed block records agents send. Where a field has two spellings the
// first present wins; anything missing or of the wrong kind reads as absent, so a malformed block
// shows less instead of breaking the message.
import type { MessageBlock } from "../../api/types";

type Loose = Record<string, unknown>;

function isRecord(value: unknown): value is Loose {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function firstPresent(record: Loose, ...keys: string[]): unknown {
  for (const key of keys) {
    const value = record[key];
    if (value !== undefined && value !== null) return value;
  }
  return undefined;
}

/** A displayable text: strings as they are, numbers written out, anything else empty. */
export function textOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return "";
}

function recordsOf(value: unknown): Loose[] {
  return Array.isArray(value) ? value.filter(isRecord) : [];
}

/** The id that answers are sent under; a block without one cannot be answered. */
export function blockIdOf(block: MessageBlock): string | undefined {
  return textOf(firstPresent(block, "blockId", "block_id")) || undefined;
}

export function blockText(block: MessageBlock, key: string): string {
  return textOf(block[key]);
}

export type ActionButton = {
  text: string;
  actionId: string;
  style: "primary" | "danger" | "default";
  icon: string;
};

export function actionButtonsOf(block: MessageBlock): ActionButton[] {
  return recordsOf(block.elements).map((element) => ({
    text: textOf(firstPresent(element, "text", "label")),
    actionId: textOf(firstPresent(element, "actionId", "action_id")),
    style: element.style === "primary" || element.style === "danger" ? element.style : "default",
    icon: textOf(element.icon),
  }));
}

export type FormFieldType = "text" | "textarea" | "select" | "checkbox" | "date";

export type FormField = {
  key: string;
  label: string;
  type: FormFieldType;
  placeholder: string;
  required: boolean;
  options: { value: string; label: string }[];
};

const FIELD_TYPES: readonly string[] = ["text", "textarea", "select", "checkbox", "date"];

export function formFieldsOf(block: MessageBlock): FormField[] {
  return recordsOf(block.fields).map((field) => {
    const key = textOf(firstPresent(field, "key", "name"));
    const type = textOf(field.type);
    return {
      key,
      label: textOf(firstPresent(field, "label", "name", "key")),
      type: FIELD_TYPES.includes(type) ? (type as FormFieldType) : "text",
      placeholder: textOf(field.placeholder),
      required: Boolean(field.required),
      options: recordsOf(field.options).map((option) => {
        const value = textOf(option.value);
        return { value, label: textOf(option.label) || value };
      }),
    };
  });
}

/** Small tags at the right of a section line; empty ones are left out. */
export function sectionTagsOf(block: MessageBlock): string[] {
  return recordsOf(block.fields)
    .map((field) => textOf(firstPresent(field, "text", "label")))
    .filter((text) => text !== "");
}

export function contextItemsOf(block: MessageBlock): { icon: string; text: string }[] {
  return recordsOf(block.elements).map((element) => ({
    icon: textOf(element.icon),
    text: textOf(element.text),
  }));
}

export type Progress = { done: number; total: number; percent: number };

function integerOr(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? Math.trunc(value) : fallback;
}

export function progressOf(block: MessageBlock): Progress {
  const done = integerOr(block.done, 0);
  const total = integerOr(block.total, 1);
  const percent = total > 0 ? Math.round((done * 100) / total) : 0;
  return { done, total, percent };
}

export function submitLabelOf(block: MessageBlock): string | undefined {
  return textOf(firstPresent(block, "submit_label", "submitLabel")) || undefined;
}

export function visibleToOf(record: Loose | null | undefined): string | undefined {
  if (!record) return undefined;
  return textOf(firstPresent(record, "visibleTo", "visible_to")) || undefined;
}

export function actorNameOf(block: MessageBlock): string {
  return textOf(firstPresent(block, "actorName", "actor_name")) || "Unknown";
}

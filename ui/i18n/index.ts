// The message catalogue: French active, English fallback, built synchronously on first import so
// it is ready before the first view draws.

import { createInstance, type TOptions } from "i18next";
import { useCallback } from "react";
import { initReactI18next, useTranslation } from "react-i18next";
import { en } from "./en";
import { fr } from "./fr";

export const NAMESPACE = "norvex";
export const ACTIVE_LANGUAGE = "fr";
export const FALLBACK_LANGUAGE = "en";

export type TranslateOptions = { defaultValue?: string; count?: number } & Record<string, unknown>;
/** A call-site default text, or options (`defaultValue`, `count`, named placeholder values). */
export type TranslateArgument = string | TranslateOptions;

export const catalogue = createInstance();

void catalogue.use(initReactI18next).init({
  resources: {
    fr: { [NAMESPACE]: fr },
    en: { [NAMESPACE]: en },
  },
  lng: ACTIVE_LANGUAGE,
  fallbackLng: FALLBACK_LANGUAGE,
  ns: [NAMESPACE],
  defaultNS: NAMESPACE,
  // Resources are in memory: no back end, so initialisation completes before init() returns.
  initAsync: false,
  // One namespace, so ":" in a key or default text is never read as a namespace prefix.
  nsSeparator: false,
  // The view layer escapes what it displays; escaping here would double it.
  interpolation: { escapeValue: false },
  returnNull: false,
  // A key naming a subtree (e.g. a status table with an empty status) is not a text.
  returnedObjectHandler: (key: string, _value: string, options: TOptions) =>
    typeof options?.defaultValue === "string" ? options.defaultValue : key,
});

function toOptions(argument: TranslateArgument | undefined): TranslateOptions | undefined {
  return typeof argument === "string" ? { defaultValue: argument } : argument;
}

// Views ask for the same labels at every render (the sidebar for every live message), and each
// lookup of the catalogue allocates: a plain lookup (no count, no placeholder values) gives the same
// text until the language or the resources change, so it is kept. The keys are the code's own, a
// few hundred; the bound only guards against a caller building keys from data.
const plainTexts = new Map<string, string>();
const PLAIN_TEXTS_MAX = 2_000;
const forgetPlainTexts = () => plainTexts.clear();
catalogue.on("languageChanged", forgetPlainTexts);
catalogue.store.on("added", forgetPlainTexts);
catalogue.store.on("removed", forgetPlainTexts);

/** The call-site default of a lookup that depends on nothing else, or null for any other. */
function plainDefault(argument: TranslateArgument | undefined): string | undefined | null {
  if (argument === undefined || typeof argument === "string") return argument;
  for (const name in argument) if (name !== "defaultValue") return null;
  return typeof argument.defaultValue === "string" || argument.defaultValue === undefined
    ? argument.defaultValue
    : null;
}

/**
 * The active language's text for `key`, else the English one, else the call-site default, else
 * the key itself. `count` picks the plural form where the key has one and fills "{{count}}".
 */
export function translate(key: string, options?: TranslateArgument): string {
  const fallback = plainDefault(options);
  if (fallback === null) return catalogue.t(key, toOptions(options) as TOptions);
  const held = fallback === undefined ? key : `${key}\u0000${fallback}`;
  const known = plainTexts.get(held);
  if (known !== undefined) return known;
  const text = catalogue.t(key, toOptions(options) as TOptions);
  if (plainTexts.size >= PLAIN_TEXTS_MAX) plainTexts.clear();
  plainTexts.set(held, text);
  return text;
}

/** For views: the same lookup, redrawn should the language ever change. */
export function useTranslate(): (key: string, options?: TranslateArgument) => string {
  const { t } = useTranslation(NAMESPACE, { i18n: catalogue });
  return useCallback(
    (key: string, options?: TranslateArgument) => t(key, toOptions(options) as TOptions),
    [t],
  );
}

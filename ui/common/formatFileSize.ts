// A byte count for people, in the interface language: "586 Ko" in French, "586 KB" in English.
import { ACTIVE_LANGUAGE } from "../i18n";

interface SizeUnits {
  locale: string;
  byte: string;
  kilo: string;
  mega: string;
}

const UNITS: Record<string, SizeUnits> = {
  fr: { locale: "fr-FR", byte: "o", kilo: "Ko", mega: "Mo" },
  en: { locale: "en-GB", byte: "B", kilo: "KB", mega: "MB" },
};

const megabytes = new Map<string, Intl.NumberFormat>();

/** Mebibytes with one decimal, the decimal mark of the language ("5,0" / "5.0"). */
function oneDecimal(units: SizeUnits, value: number): string {
  let format = megabytes.get(units.locale);
  if (!format) {
    format = new Intl.NumberFormat(units.locale, {
      minimumFractionDigits: 1,
      maximumFractionDigits: 1,
    });
    megabytes.set(units.locale, format);
  }
  return format.format(value);
}

/**
 * Below 1024: bytes; below 1 MiB: whole kibibytes; otherwise mebibytes with one decimal
 * ("1023 o", "2 Ko", "5,0 Mo" in French; "1023 B", "2 KB", "5.0 MB" in English).
 */
export function formatFileSize(bytes: number, language: string = ACTIVE_LANGUAGE): string {
  const units = UNITS[language] ?? UNITS.en;
  if (bytes < 1024) return `${bytes} ${units.byte}`;
  if (bytes < 1048576) return `${Math.round(bytes / 1024)} ${units.kilo}`;
  return `${oneDecimal(units, bytes / 1048576)} ${units.mega}`;
}

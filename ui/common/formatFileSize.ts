// A byte count for people. Messages, the composer and the file preview write "B" / "KB" / "MB";
// the mission flight panel writes "o" / "Ko" / "Mo". One rounding rule for both.

export interface SizeUnits {
  byte: string;
  kilo: string;
  mega: string;
}

export const MESSAGE_SIZE_UNITS: SizeUnits = { byte: "B", kilo: "KB", mega: "MB" };
export const FLIGHT_SIZE_UNITS: SizeUnits = { byte: "o", kilo: "Ko", mega: "Mo" };

/**
 * Below 1024: bytes; below 1 MiB: whole kibibytes; otherwise mebibytes with one decimal
 * ("1023 B", "2 KB", "5.0 MB").
 */
export function formatFileSize(bytes: number, units: SizeUnits = MESSAGE_SIZE_UNITS): string {
  if (bytes < 1024) return `${bytes} ${units.byte}`;
  if (bytes < 1048576) return `${Math.round(bytes / 1024)} ${units.kilo}`;
  return `${(bytes / 1048576).toFixed(1)} ${units.mega}`;
}

// Placeholder until the catalogue lands: call-site default, else the key itself.
export type TranslateOptions = { defaultValue?: string; count?: number } & Record<string, unknown>;

export function translate(key: string, options?: TranslateOptions): string {
  return options?.defaultValue ?? key;
}

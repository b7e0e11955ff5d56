// Immutable updates that keep identity when nothing changes: a store operation that would write
// the same values returns the same container, so views that selected it do not redraw.

export type IdMap<T> = Readonly<Record<string, T>>;

export function entryOf<T>(map: IdMap<T>, key: string): T | undefined {
  return Object.hasOwn(map, key) ? map[key] : undefined;
}

export function withEntry<T>(map: IdMap<T>, key: string, value: T): IdMap<T> {
  if (Object.hasOwn(map, key) && Object.is(map[key], value)) return map;
  return { ...map, [key]: value };
}

export function withoutEntry<T>(map: IdMap<T>, key: string): IdMap<T> {
  if (!Object.hasOwn(map, key)) return map;
  const next = { ...map };
  delete next[key];
  return next;
}

/** The record with the given keys merged in, or the record itself when no value differs. */
export function mergeRecord<T extends object>(record: T, change: Partial<T>): T {
  for (const key of Object.keys(change) as Array<keyof T>) {
    if (!Object.is(record[key], change[key])) return { ...record, ...change };
  }
  return record;
}

/** Same keys holding identical values. */
export function shallowEqual(a: object, b: object): boolean {
  if (a === b) return true;
  const aKeys = Object.keys(a);
  if (aKeys.length !== Object.keys(b).length) return false;
  const aRecord = a as Record<string, unknown>;
  const bRecord = b as Record<string, unknown>;
  return aKeys.every((key) => Object.hasOwn(b, key) && Object.is(aRecord[key], bRecord[key]));
}

/** The list with the element at `index` replaced. */
export function replaceAt<T>(list: readonly T[], index: number, value: T): readonly T[] {
  const next = list.slice();
  next[index] = value;
  return next;
}

/** `previous` when it holds the same elements as `next` in the same order, else `next`. */
export function keepIfSame<L extends readonly unknown[]>(previous: L | undefined, next: L): L {
  if (!previous || previous.length !== next.length) return next;
  for (let index = 0; index < next.length; index += 1) {
    if (!Object.is(previous[index], next[index])) return next;
  }
  return previous;
}

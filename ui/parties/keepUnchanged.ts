// Answers of the core are new objects each time, equal or not: keeping the records that
// did not change lets memoised rows and cards skip drawing them again.

/** `next`, with each record whose fields all equal those of its namesake in `prev` replaced by that one. */
export function keepUnchanged<T extends object>(
  prev: readonly T[],
  next: T[],
  key: (record: T) => unknown,
): T[] {
  const old = new Map(prev.map((r) => [key(r), r]));
  return next.map((r) => {
    const o = old.get(key(r));
    return o && sameFields(o, r) ? o : r;
  });
}

function sameFields<T extends object>(x: T, y: T): boolean {
  const kx = Object.keys(x) as (keyof T)[];
  return kx.length === Object.keys(y).length && kx.every((k) => Object.is(x[k], y[k]));
}

import { describe, expect, it } from 'vitest';
import { keepUnchanged } from './keepUnchanged';

describe('keepUnchanged', () => {
  const byId = (r: { id: number }) => r.id;
  it.each([
    ['every field equal: the old record', { id: 1, score: 10, etat: 'waiting' }, true],
    ['one field differs: the new one', { id: 1, score: 11, etat: 'waiting' }, false],
    ['null against a value: the new one', { id: 1, score: null, etat: 'waiting' }, false],
    ['a field more: the new one', { id: 1, score: 10, etat: 'waiting', lot: null }, false],
  ])('%s', (_, fresh, kept) => {
    const old = { id: 1, score: 10, etat: 'waiting' };
    const [out] = keepUnchanged<Record<string, unknown> & { id: number }>([old], [fresh], byId);
    expect(out).toBe(kept ? old : fresh);
  });

  it('follows the new list: its order, its records only, new ones as they come', () => {
    const a = { id: 1, v: 'a' };
    const b = { id: 2, v: 'b' };
    const c = { id: 3, v: 'c' };
    const out = keepUnchanged(
      [a, b],
      [
        { id: 3, v: 'c' },
        { id: 1, v: 'a' },
      ],
      byId,
    );
    expect(out).toEqual([c, a]);
    expect(out[1]).toBe(a);
  });
});

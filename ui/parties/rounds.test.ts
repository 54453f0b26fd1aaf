import { describe, expect, it } from 'vitest';
import type { Partie, PartieEtat } from '../lib/records';
import {
  allFinished,
  arrivalTab,
  lastFinishedNumero,
  RESULTS,
  roundPillEnabled,
  sortParties,
  tabTitle,
} from './rounds';

const round = (numero: number, etat: PartieEtat): Partie => ({
  id: 100 + numero,
  concours_id: 1,
  numero,
  etat,
  created_at: null,
  updated_at: null,
});
const rounds = (...etats: PartieEtat[]) => etats.map((e, i) => round(i + 1, e));

describe('rounds', () => {
  it.each([
    {
      case: 'a first visit',
      list: rounds('pending', 'pending', 'pending', 'pending'),
      tab: 1,
      enabled: [true, false, false, false],
      results: false,
    },
    {
      case: 'round 3 in play',
      list: rounds('finished', 'finished', 'active', 'pending'),
      tab: 3,
      enabled: [true, true, true, false],
      results: false,
    },
    {
      case: 'round 2 drawn',
      list: rounds('finished', 'active', 'pending'),
      tab: 2,
      enabled: [true, true, false],
      results: false,
    },
    {
      case: 'round 2 not drawn yet',
      list: rounds('finished', 'pending', 'pending'),
      tab: 2,
      enabled: [true, true, false],
      results: false,
    },
    {
      case: 'every round finished',
      list: rounds('finished', 'finished'),
      tab: RESULTS,
      enabled: [true, true],
      results: true,
    },
    { case: 'no round at all', list: [], tab: RESULTS, enabled: [], results: false },
    {
      case: 'an unknown state counts as not finished',
      list: rounds('finished', 'paused' as PartieEtat),
      tab: 2,
      enabled: [true, true],
      results: false,
    },
  ])('$case: arrival tab, pills and results', ({ list, tab, enabled, results }) => {
    const last = lastFinishedNumero(list);
    expect(arrivalTab(list)).toBe(tab);
    expect(list.map((p) => roundPillEnabled(p, last))).toEqual(enabled);
    expect(allFinished(list)).toBe(results);
  });

  it('sorts by numero and takes the largest finished number, also out of order', () => {
    const list = [round(3, 'active'), round(1, 'finished'), round(2, 'finished')];
    expect(sortParties(list).map((p) => p.numero)).toEqual([1, 2, 3]);
    expect(list.map((p) => p.numero)).toEqual([3, 1, 2]);
    expect(lastFinishedNumero(list)).toBe(2);
    expect(lastFinishedNumero([])).toBe(0);
  });

  it.each([
    [1, 'Partie 1'],
    [12, 'Partie 12'],
    [RESULTS, 'Résultats'],
  ] as const)('the title of tab %s is %s', (tab, title) => {
    expect(tabTitle(tab)).toBe(title);
  });
});

import { describe, expect, it } from 'vitest';
import { buildHallPageList, type HallView } from './hallStore';
import type { PartieEtat } from '../lib/records';
import {
  parseNavigate,
  parseResultsCommand,
  parseResultsPosition,
  parseViewReport,
  parseZoom,
} from './events';
import { acceptPositionText } from './positionField';
import { readStoredPosition, shownIndex, stepPosition } from './resultsPosition';
import { nextScale } from './zoom';

const round = (numero: number, etat: PartieEtat) => ({ numero, etat });
// A short form of the page list: label, then + (active) and x (disabled).
const pills = (parties: Array<{ numero: number; etat: PartieEtat }>, view: HallView) =>
  buildHallPageList(parties, view).map((p) =>
    p.id === 'ellipsis' ? '…' : `${p.label}${p.active ? '+' : ''}${p.disabled ? 'x' : ''}`,
  );

describe('hall page list', () => {
  it.each([
    ['no round', [], { type: 'welcome' }, ['Accueil+', '…', '…', 'Résultatsx']],
    [
      'four rounds, only the first drawn',
      [round(1, 'active'), round(2, 'pending'), round(3, 'pending'), round(4, 'pending')],
      { type: 'welcome' },
      ['Accueil+', '…', 'Partie 1', 'Partie 2x', 'Partie 3x', 'Partie 4x', '…', 'Résultatsx'],
    ],
    [
      'round 2 shown',
      [round(1, 'finished'), round(2, 'active')],
      { type: 'partie', numero: 2 },
      ['Accueil', '…', 'Partie 1', 'Partie 2+', '…', 'Résultatsx'],
    ],
    [
      'every round finished, results shown',
      [round(1, 'finished'), round(2, 'finished')],
      { type: 'resultats' },
      ['Accueil', '…', 'Partie 1', 'Partie 2', '…', 'Résultats+'],
    ],
    [
      'an unknown state counts as not drawn',
      [round(1, 'finished'), round(2, 'annulée' as PartieEtat)],
      { type: 'welcome' },
      ['Accueil+', '…', 'Partie 1', 'Partie 2x', '…', 'Résultatsx'],
    ],
    [
      'a round shown that the list lacks marks nothing',
      [round(1, 'active')],
      { type: 'partie', numero: 7 },
      ['Accueil', '…', 'Partie 1', '…', 'Résultatsx'],
    ],
    [
      'rounds keep the order given',
      [round(2, 'active'), round(1, 'finished')],
      { type: 'partie', numero: 1 },
      ['Accueil', '…', 'Partie 2', 'Partie 1+', '…', 'Résultatsx'],
    ],
  ] as const)('%s', (_name, parties, view, expected) => {
    expect(pills([...parties], view)).toEqual(expected);
  });

  it('round items carry their numero', () => {
    expect(buildHallPageList([round(3, 'active')], { type: 'welcome' })[2]).toEqual({
      id: 'partie',
      numero: 3,
      label: 'Partie 3',
      active: false,
      disabled: false,
    });
  });
});

describe('zoom', () => {
  it.each([
    [1, 'out', 0.9],
    [0.9, 'out', 0.9],
    [0.9, 'in', 1.1],
    [1.1, 'in', 1.3],
    [1.9, 'in', 2],
    [2, 'in', 2],
    [1, 'in', 1.2],
    [2, 'out', 1.8],
    [1.7, 'reset', 1],
    [0.95, 'out', 0.9],
  ] as const)('%s zoomed %s gives %s', (from, action, to) => {
    expect(nextScale(from, action)).toBe(to);
  });

  it('six steps in from 0.9 reach 2 exactly and stay there', () => {
    const seen: number[] = [];
    let s = 0.9;
    for (let i = 0; i < 7; i++) seen.push((s = nextScale(s, 'in')));
    expect(seen).toEqual([1.1, 1.3, 1.5, 1.7, 1.9, 2, 2]);
  });
});

describe('results position', () => {
  it.each([
    ['next at the last of 5 stays', 4, 5, { action: 'next' }, 4],
    ['next moves on', 1, 5, { action: 'next' }, 2],
    ['prev at the first stays', 0, 5, { action: 'prev' }, 0],
    ['prev moves back', 3, 5, { action: 'prev' }, 2],
    ['goto beyond the end goes to the last', 0, 5, { action: 'goto', index: 9 }, 4],
    ['goto below 0 goes to the first', 3, 5, { action: 'goto', index: -2 }, 0],
    ['goto within', 0, 12, { action: 'goto', index: 4 }, 4],
    ['next with no entry stays at 0', 0, 0, { action: 'next' }, 0],
    ['goto with no entry stays at 0', 0, 0, { action: 'goto', index: 3 }, 0],
    ['prev from beyond a shortened list', 9, 5, { action: 'prev' }, 8],
  ] as const)('%s', (_name, from, count, command, to) => {
    expect(stepPosition(from, count, command)).toBe(to);
  });

  it.each([
    [2, 5, 2],
    [9, 5, 4],
    [0, 1, 0],
  ])('position %s among %s shows entry %s', (position, count, shown) => {
    expect(shownIndex(position, count)).toBe(shown);
  });

  it.each([
    [null, 0],
    ['3', 3],
    ['-1', 0],
    ['2.5', 0],
    ['abc', 0],
  ])('stored %s reads as %s', (stored, position) => {
    sessionStorage.clear();
    if (stored !== null) sessionStorage.setItem('salle:results:index', stored);
    expect(readStoredPosition()).toBe(position);
  });
});

describe('remote position field', () => {
  it.each([
    ['', 12, true],
    ['1', 12, true],
    ['12', 12, true],
    ['05', 12, true],
    ['0', 12, false],
    ['13', 12, false],
    ['20', 12, false],
    ['-1', 12, false],
    ['2.5', 12, false],
    ['1e1', 12, false],
    [' 3', 12, false],
    ['abc', 12, false],
    ['1', 0, false],
  ])('%j of %s taken: %s', (text, total, taken) => {
    expect(acceptPositionText(text, total)).toBe(taken);
  });
});

describe('event payloads', () => {
  it.each([
    [{ view: 'welcome' }, { type: 'welcome' }],
    [
      { view: 'partie', numero: 2 },
      { type: 'partie', numero: 2 },
    ],
    [{ view: 'resultats' }, { type: 'resultats' }],
    [{ view: 'partie' }, null],
    [{ view: 'partie', numero: '2' }, null],
    [{ view: 'partie', numero: 1.5 }, null],
    [{ view: 'classement' }, null],
    [{ type: 'welcome' }, null],
    [null, null],
    ['welcome', null],
    [[{ view: 'welcome' }], null],
  ])('navigate %j', (payload, view) => {
    expect(parseNavigate(payload)).toEqual(view);
  });

  it.each([
    [
      { concoursId: 5, view: { type: 'partie', numero: 2 } },
      { concoursId: 5, view: { type: 'partie', numero: 2 } },
    ],
    [
      { concoursId: 5, view: { type: 'resultats' } },
      { concoursId: 5, view: { type: 'resultats' } },
    ],
    [{ concoursId: '5', view: { type: 'welcome' } }, null],
    [{ concoursId: 5 }, null],
    [{ concoursId: 5, view: 'welcome' }, null],
    [{ concoursId: 5, view: { type: 'partie' } }, null],
    [null, null],
  ])('view report %j', (payload, report) => {
    expect(parseViewReport(payload)).toEqual(report);
  });

  it.each([
    [{ action: 'in' }, 'in'],
    [{ action: 'out' }, 'out'],
    [{ action: 'reset' }, 'reset'],
    [{ action: 'bigger' }, null],
    [{}, null],
    [undefined, null],
  ])('zoom %j', (payload, action) => {
    expect(parseZoom(payload)).toBe(action);
  });

  it.each([
    [{ action: 'prev' }, { action: 'prev' }],
    [{ action: 'next', index: 3 }, { action: 'next' }],
    [
      { action: 'goto', index: 4 },
      { action: 'goto', index: 4 },
    ],
    [
      { action: 'goto', index: -1 },
      { action: 'goto', index: -1 },
    ],
    [{ action: 'goto' }, null],
    [{ action: 'goto', index: '4' }, null],
    [{ action: 'goto', index: 2.5 }, null],
    [{ action: 'goto', index: Number.NaN }, null],
    [{ action: 'first' }, null],
    [42, null],
  ])('results control %j', (payload, command) => {
    expect(parseResultsCommand(payload)).toEqual(command);
  });

  it.each([
    [
      { index: 0, total: 12 },
      { index: 0, total: 12 },
    ],
    [
      { index: 0, total: 0 },
      { index: 0, total: 0 },
    ],
    [{ index: -1, total: 12 }, null],
    [{ index: 1 }, null],
    [{ index: '1', total: 2 }, null],
    [null, null],
  ])('results position %j', (payload, position) => {
    expect(parseResultsPosition(payload)).toEqual(position);
  });
});

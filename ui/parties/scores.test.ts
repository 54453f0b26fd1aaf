import { describe, expect, it } from 'vitest';
import type { Table, TableEtat } from '../lib/records';
import {
  filterTables,
  HINT_NOT_WHOLE,
  HINT_OUT_OF_RANGE,
  numeroById,
  parseEquipeIds,
  readScore,
  sentScore,
  sideLabel,
  sideText,
  tableLook,
} from './scores';

// participant id -> numero
const numeros = new Map([
  [10, 7],
  [11, 3],
  [12, 12],
  [13, 5],
]);

describe('side texts', () => {
  it.each([
    ['[10]', '7'],
    ['[11,12]', '3 et 12'],
    ['[11, 12]', '3 et 12'],
    ['[99]', '?'],
    ['[11,99]', '3 et ?'],
    ['[]', ''],
    ['', '?'],
    ['11,12', '?'],
    ['[1.5]', '?'],
    ['["11"]', '?'],
    ['{"a":1}', '?'],
    ['[11]x', '?'],
  ])('%j reads %j', (equipe, text) => {
    expect(sideText(equipe, numeros)).toBe(text);
  });

  it('labels a side by the participation mode', () => {
    expect(sideLabel('equipes', '7')).toBe('Équipe 7');
    expect(sideLabel('individuel', '3 et 12')).toBe('Participants 3 et 12');
    expect(sideLabel('melee', '?')).toBe('Participants ?');
  });

  it('maps participant ids to their numeros', () => {
    const m = numeroById([
      { id: 4, numero: 9, nom: 'A', joueur1: null, joueur2: null, lot: null, concours_id: 1 },
    ]);
    expect([...m]).toEqual([[4, 9]]);
    expect(parseEquipeIds('[-3,4]')).toEqual([-3, 4]);
  });
});

describe('table states', () => {
  const concours = { min_points_equipe: 500, total_points_table: 1944 };
  it.each([
    {
      etat: 'pending',
      a: null,
      b: null,
      card: 'bg-gray-100',
      tone: 'text-gray-500',
      message: 'Aucun score renseigné.',
    },
    {
      etat: 'waiting',
      a: 1000,
      b: null,
      card: 'bg-yellow-100',
      tone: 'text-yellow-700',
      message: 'Score incomplet.',
    },
    {
      etat: 'error_minimum',
      a: 450,
      b: 1494,
      card: 'bg-red-100',
      tone: 'text-red-700',
      message: 'Score insuffisant (min. 500).',
    },
    {
      etat: 'error_sum',
      a: 1000,
      b: 900,
      card: 'bg-red-100',
      tone: 'text-red-700',
      message: 'Total incorrect (1900 au lieu de 1944).',
    },
    {
      etat: 'error_sum',
      a: null,
      b: 900,
      card: 'bg-red-100',
      tone: 'text-red-700',
      message: 'Total incorrect (900 au lieu de 1944).',
    },
    {
      etat: 'finished',
      a: 1000,
      b: 944,
      card: 'bg-green-200',
      tone: 'text-green-800',
      message: 'Scores validés.',
    },
    { etat: 'archived', a: 1, b: 2, card: '', tone: '', message: null },
  ])('$etat with $a and $b', ({ etat, a, b, card, tone, message }) => {
    // The core stores any text as a state; one it does not know gets no look.
    expect(tableLook({ etat: etat as TableEtat, score_a: a, score_b: b }, concours)).toEqual({
      card,
      tone,
      message,
    });
  });
});

describe('filters', () => {
  const table = (numero: number, a: string, b: string): Table => ({
    id: numero,
    concours_id: 1,
    partie_id: 1,
    numero,
    equipe_a: a,
    equipe_b: b,
    score_a: null,
    score_b: null,
    etat: 'pending',
  });
  const tables = [table(1, '[10]', '[11]'), table(2, '[12]', '[13]'), table(3, '[11,12]', 'oops')];
  it.each([
    { table: '', participant: '', shown: [1, 2, 3] },
    { table: '2', participant: '', shown: [2] },
    { table: '4', participant: '', shown: [] },
    { table: '', participant: '3', shown: [1, 3] },
    { table: '', participant: '5', shown: [2] },
    { table: '', participant: '12', shown: [2, 3] },
    { table: '3', participant: '12', shown: [3] },
    { table: '1', participant: '12', shown: [] },
    { table: '', participant: '99', shown: [] },
    { table: '02', participant: '', shown: [2] },
  ])('table "$table", participant "$participant"', ({ table: t, participant, shown }) => {
    expect(filterTables(tables, t, participant, numeros).map((x) => x.numero)).toEqual(shown);
  });
});

describe('reading a score field', () => {
  it.each([
    { text: '1944', bad: false, reading: { hint: null, value: 1944 } },
    { text: '-20', bad: false, reading: { hint: null, value: -20 } },
    { text: '0', bad: false, reading: { hint: null, value: null } },
    { text: '-0', bad: false, reading: { hint: null, value: null } },
    { text: '', bad: false, reading: { hint: null, value: null } },
    { text: '  ', bad: false, reading: { hint: null, value: null } },
    { text: '1.0', bad: false, reading: { hint: null, value: 1 } },
    { text: '9007199254740991', bad: false, reading: { hint: null, value: 9007199254740991 } },
    { text: '-9007199254740991', bad: false, reading: { hint: null, value: -9007199254740991 } },
    { text: '12.5', bad: false, reading: { value: null, hint: HINT_NOT_WHOLE } },
    { text: 'douze', bad: false, reading: { value: null, hint: HINT_NOT_WHOLE } },
    // a field that cannot read its text ("1 000") leaves its value empty: it reads 0 and
    // says why
    { text: '', bad: true, reading: { value: null, hint: HINT_NOT_WHOLE } },
    { text: '9007199254740992', bad: false, reading: { value: null, hint: HINT_OUT_OF_RANGE } },
    { text: '-9223372036854775808', bad: false, reading: { value: null, hint: HINT_OUT_OF_RANGE } },
    { text: '1e400', bad: false, reading: { value: null, hint: HINT_OUT_OF_RANGE } },
  ])('"$text" (bad input: $bad)', ({ text, bad, reading }) => {
    expect(readScore(text, bad)).toEqual(reading);
  });

  it.each([
    [null, null],
    [0, null],
    [944, 944],
    [-5, -5],
  ])('a stored %s is sent as %s', (stored, sent) => {
    expect(sentScore(stored)).toBe(sent);
  });
});

import { describe, expect, it } from 'vitest';
import type { ClassementEntry } from '../lib/records';
import { nextInRanking, prizeValue, searchRanking } from './ranking';

const entry = (participant_id: number, label: string): ClassementEntry => ({
  participant_id,
  numero: participant_id,
  label,
  total_points: 0,
  rang: 1,
  lot: null,
});
const entries = [
  entry(1, 'Anne & Paul'),
  entry(2, 'Martin'),
  entry(3, 'Éloïse & Marc'),
  entry(4, 'Paulette'),
];

describe('ranking search', () => {
  it.each([
    { search: '', shown: [1, 2, 3, 4] },
    { search: '   ', shown: [1, 2, 3, 4] },
    { search: 'paul', shown: [1, 4] },
    { search: 'PAUL', shown: [1, 4] },
    { search: 'éLOÏSE', shown: [3] },
    { search: ' & ', shown: [1, 3] },
    // not trimmed for the comparison
    { search: 'martin ', shown: [] },
    { search: 'zoé', shown: [] },
  ])('"$search"', ({ search, shown }) => {
    expect(searchRanking(entries, search).map((e) => e.participant_id)).toEqual(shown);
  });

  // Labels and searches in the composed form (é as one character) and the decomposed one
  // (e followed by U+0301), as files from other systems may write them.
  const NFD = (text: string) => text.normalize('NFD');
  const mixed = [
    entry(1, NFD('Zoé & Éric')),
    entry(2, 'Zoé Martin'),
    entry(3, NFD('Chloé')),
    entry(4, 'Zoe Petit'),
  ];
  it.each([
    { search: 'Zoé', shown: [1, 2] },
    { search: NFD('Zoé'), shown: [1, 2] },
    { search: 'ZOÉ', shown: [1, 2] },
    { search: NFD('ZOÉ'), shown: [1, 2] },
    { search: 'éric', shown: [1] },
    { search: 'oé', shown: [1, 2, 3] },
    // an accent is not dropped: a plain e finds only the plain e
    { search: 'zoe', shown: [4] },
    { search: NFD('é'), shown: [1, 2, 3] },
  ])('"$search" ($search.length code units)', ({ search, shown }) => {
    expect(searchRanking(mixed, search).map((e) => e.participant_id)).toEqual(shown);
  });
});

describe('prize', () => {
  it.each([
    ['', null],
    ['   ', null],
    ['\t\n', null],
    ['Jambon', 'Jambon'],
    ['  Jambon ', '  Jambon '],
  ])('%j is sent as %j', (text, lot) => {
    expect(prizeValue(text)).toBe(lot);
  });

  it('the next field is the next entry in rank order, none after the last', () => {
    expect(nextInRanking(entries, 2)).toBe(3);
    expect(nextInRanking(entries, 4)).toBeNull();
    expect(nextInRanking(entries, 99)).toBeNull();
  });
});

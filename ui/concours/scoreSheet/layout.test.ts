import { describe, expect, it } from 'vitest';
import {
  BLOCK_GAP_MM,
  complementRows,
  CONTENT_WIDTH_MM,
  fitFontSize,
  isPrintable,
  scoreSheetFileName,
  scoresRowWidths,
  standardFontText,
  totalsRows,
} from './layout';

describe('font size of the name and the place', () => {
  it.each([
    ['empty', '', 22],
    ['1 character', 'A', 22],
    ['32 characters', 'x'.repeat(32), 22],
    ['33 characters', 'x'.repeat(33), 21],
    ['40 characters', 'x'.repeat(40), 17],
    ['64 characters', 'x'.repeat(64), 11],
    ['80 characters', 'x'.repeat(80), 8],
    ['100 characters', 'x'.repeat(100), 8],
    // An accented letter is one UTF-16 unit; an emoji outside the basic plane is two.
    ['33 letters, accented', 'é'.repeat(33), 21],
    ['16 emoji = 32 units', '🏆'.repeat(16), 22],
    ['17 emoji = 34 units', '🏆'.repeat(17), 20],
  ])('%s: %i pt', (_case, text, size) => {
    expect(fitFontSize(text)).toBe(size);
  });
});

describe('totals block rows', () => {
  const labels = (n: number) => totalsRows(n).map((r) => r.label);
  it.each([
    [1, ['Partie 1 :', 'TOTAL :']],
    [2, ['Partie 1 :', 'Partie 2 :', 'Sous-total :', 'TOTAL :']],
    [3, ['Partie 1 :', 'Partie 2 :', 'Sous-total :', 'Partie 3 :', 'TOTAL :']],
    [4, ['Partie 1 :', 'Partie 2 :', 'Sous-total :', 'Partie 3 :', 'Partie 4 :', 'TOTAL :']],
  ])('%i round(s): %j', (n, expected) => {
    expect(labels(n)).toEqual(expected);
  });

  it.each([
    // Round 2 and the last round leave the line to the thick top of the row after them.
    [1, [0, 2]],
    [3, [1, 0, 1, 0, 2]],
    [4, [1, 0, 1, 1, 0, 2]],
  ])('%i round(s): bottom lines %j', (n, bottoms) => {
    expect(totalsRows(n).map((r) => r.bottom)).toEqual(bottoms);
  });
});

describe('complement table', () => {
  const rows = complementRows();

  it('has 9 rows of 9 pairs, each pair adding up to 162', () => {
    expect(rows).toHaveLength(9);
    for (const row of rows) expect(row).toHaveLength(9);
    expect(rows.flat().every((p) => p.n + p.complement === 162)).toBe(true);
  });

  it('reads each chunk of 9 down its column', () => {
    expect(rows[0].map((p) => [p.n, p.complement])).toEqual([
      [1, 161], [10, 152], [19, 143], [28, 134], [37, 125], [46, 116], [55, 107], [64, 98], [73, 89],
    ]);
    expect(rows[8].map((p) => p.n)).toEqual([9, 18, 27, 36, 45, 54, 63, 72, 81]);
    expect(rows[8][8]).toEqual({ n: 81, complement: 81 });
    expect(rows.map((r) => r[4].n)).toEqual([37, 38, 39, 40, 41, 42, 43, 44, 45]);
  });
});

describe('width of the scores row', () => {
  const needed = (n: number) => {
    const w = scoresRowWidths(n);
    return w.deal + n * w.round + BLOCK_GAP_MM + w.label + w.value;
  };

  it.each([1, 2, 3])('%i round(s): natural widths', (n) => {
    expect(scoresRowWidths(n)).toEqual({ deal: 20, round: 25, label: 35, value: 35 });
  });

  it('4 rounds: rounds and totals shrink alike to fill the 184 mm exactly', () => {
    const w = scoresRowWidths(4);
    expect(needed(4)).toBeCloseTo(CONTENT_WIDTH_MM, 9);
    expect(w.deal).toBe(20);
    expect(w.round / 25).toBeCloseTo(w.label / 35, 12);
    expect(w.label).toBe(w.value);
    expect(w.round).toBeLessThan(25);
  });
});

describe('the limits of the sheet', () => {
  it.each([
    [4, 16, true],
    [1, 1, true],
    [5, 16, false],
    [4, 17, false],
    [5, 17, false],
  ])('%i rounds, %i deals: printable %s', (nb_parties, donnes_par_partie, printable) => {
    expect(isPrintable({ nb_parties, donnes_par_partie })).toBe(printable);
  });
});

it.each([
  ["Coupe d'hiver", "Coupe d'hiver - feuille de points.pdf"],
  ['  Été « 2025 » ', '  Été « 2025 »  - feuille de points.pdf'],
  ['Coupe 2025/2026', 'Coupe 2025_2026 - feuille de points.pdf'],
  ['../../x', '.._.._x - feuille de points.pdf'],
])('names the file after the tournament as typed, "/" aside: %s', (nom, file) => {
  expect(scoreSheetFileName(nom)).toBe(file);
});

describe('text drawn with the standard fonts', () => {
  it.each([
    ['French text as is', "Coupe d’hiver – Salle des fêtes « Œuvre » 20 € N°", "Coupe d’hiver – Salle des fêtes « Œuvre » 20 € N°"],
    ['line breaks kept', 'Article 1\nArticle 2', 'Article 1\nArticle 2'],
    ['decomposed accents composed', 'Cafe\u0301 du port', 'Café du port'],
    ['an emoji is one "?"', 'Coupe 🏆', 'Coupe ?'],
    ['letters outside the encoding', 'Ωmega 中文', '?mega ??'],
    ['control characters', 'a\tb\u0085c', 'a?b?c'],
  ])('%s', (_case, text, shown) => {
    expect(standardFontText(text)).toBe(shown);
  });
});

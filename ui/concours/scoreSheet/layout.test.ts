import { describe, expect, it } from 'vitest';

const closeTo = (v: number) => expect.closeTo(v, 6);
import {
  BLOCK_GAP_MM,
  breakLongWords,
  complementDrawing,
  complementRows,
  CONTENT_WIDTH,
  CONTENT_WIDTH_MM,
  type Drawing,
  embeddedFontText,
  fitFontSize,
  fontForText,
  isPrintable,
  type Label,
  lineHeight,
  mm,
  namesDrawing,
  scoreSheetFileName,
  scoresDrawing,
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

describe('words too long for their line', () => {
  // One unit a character: a line of 5 holds "abcde".
  const units = (t: string) => t.length;
  it.each([
    ['short words stay as typed', 'ab cd  ef', 'ab cd  ef'],
    ['a word as wide as the line stays whole', 'abcde', 'abcde'],
    ['a longer word is cut into pieces that fill the line', 'abcdefghijkl', 'abcde\nfghij\nkl'],
    ['only the long word is cut, the spaces around it stay', 'ab abcdefg cd', 'ab abcde\nfg cd'],
    ['an empty text', '', ''],
  ])('%s', (_case, text, broken) => {
    expect(breakLongWords(text, 5, units)).toBe(broken);
  });

  it('cuts by what the pieces measure, not by their count', () => {
    // "W" two units wide: three of them overflow a line of 5.
    const wide = (t: string) => [...t].reduce((w, ch) => w + (ch === 'W' ? 2 : 1), 0);
    expect(breakLongWords('WWWiiWW', 5, wide)).toBe('WW\nWii\nWW');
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
      [1, 161],
      [10, 152],
      [19, 143],
      [28, 134],
      [37, 125],
      [46, 116],
      [55, 107],
      [64, 98],
      [73, 89],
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
    [
      'French text as is',
      'Coupe d’hiver – Salle des fêtes « Œuvre » 20 € N°',
      'Coupe d’hiver – Salle des fêtes « Œuvre » 20 € N°',
    ],
    ['line breaks kept', 'Article 1\nArticle 2', 'Article 1\nArticle 2'],
    ['decomposed accents composed', 'Cafe\u0301 du port', 'Café du port'],
    ['an emoji is one "?"', 'Coupe 🏆', 'Coupe ?'],
    ['letters outside the encoding', 'Ωmega 中文', '?mega ??'],
    ['control characters', 'a\tb\u0085c', 'a?b?c'],
  ])('%s', (_case, text, shown) => {
    expect(standardFontText(text)).toBe(shown);
  });
});

describe('the font of a text: Helvetica wherever its encoding holds every character', () => {
  it.each([
    ['accented French', 'Salle des fêtes de Plouay, Noël à Saint-Étienne', 'standard'],
    ['œ and Œ', 'Les Œillets, cœur', 'standard'],
    ['€, ’, «», –, …', 'Mise d’hiver – « 5 € » …', 'standard'],
    ['ÿ, Ÿ, ß, ñ', 'L’Haÿ-les-Roses, Ÿvette Muñoz, Straße', 'standard'],
    ['a decomposed accent, composed', 'Cafe\u0301 du port', 'standard'],
    ['a control character decides nothing', 'Article 1\tArticle 2\nArticle 3', 'standard'],
    ['empty', '', 'standard'],
    ['Polish Ł', 'Coupe Łukasz', 'embedded'],
    ['Romanian Ș (comma below)', 'Ștefan', 'embedded'],
    ['Vietnamese ễ, ă', 'Nguyễn Văn', 'embedded'],
    ['Turkish ğ', 'Ağaoğlu', 'embedded'],
    ['Czech ř', 'Mme Dvořáková', 'embedded'],
    ['Greek', 'Ομάδα', 'embedded'],
    ['Cyrillic', 'Жюль Гаврилов', 'embedded'],
    ['one letter among French', 'Salle des fêtes, arbitre : M. Wałęsa', 'embedded'],
    ['an emoji (neither font has it: "?" in the embedded one)', 'Coupe 🏆', 'embedded'],
  ])('%s', (_case, text, font) => {
    expect(fontForText(text)).toBe(font);
  });

  it('in the embedded font, a character without a glyph or a control character shows as "?"', () => {
    // Tabs have a code below 0x2000 too.
    const hasGlyph = (c: number) => c < 0x2000;
    expect(embeddedFontText('Ωmega 🏆\tŁódź\nCafe\u0301 中', hasGlyph)).toBe(
      'Ωmega ??Łódź\nCafé ?',
    );
  });
});

type Span = [number, number];

/** The ink met along a line across a drawing: `across` is y for a horizontal line, x for a vertical one. */
function inkAlong(d: Drawing, horizontal: boolean, across: number): Span[] {
  const spans = d.rules
    .filter((r) =>
      horizontal
        ? r.y <= across && across < r.y + r.height
        : r.x <= across && across < r.x + r.width,
    )
    .map((r): Span => (horizontal ? [r.x, r.x + r.width] : [r.y, r.y + r.height]))
    .sort((a, b) => a[0] - b[0]);
  const merged: Span[] = [];
  for (const [from, to] of spans) {
    const last = merged.at(-1);
    if (last && from <= last[1] + 1e-9) last[1] = Math.max(last[1], to);
    else merged.push([from, to]);
  }
  return merged;
}

/** The blank between the lines around `at` along that line. */
function blankAround(d: Drawing, horizontal: boolean, across: number, at: number): Span {
  const ink = inkAlong(d, horizontal, across);
  const before = ink.filter(([, to]) => to <= at).at(-1);
  const after = ink.find(([from]) => from >= at);
  return [before?.[1] ?? 0, after?.[0] ?? (horizontal ? d.width : d.height)];
}

/** Compares lines as [start, width], to a millionth of a point. */
function expectLines(spans: Span[], expected: Array<[number, number]>): void {
  const round = (v: number) => Math.round(v * 1e6) / 1e6;
  expect(spans.map(([from, to]) => [round(from), round(to - from)])).toEqual(
    expected.map(([from, width]) => [round(from), round(width)]),
  );
}
const H = mm(7);

describe('the scores row as drawn', () => {
  const four = scoresDrawing(4, 16);
  const w = scoresRowWidths(4);
  const [deal, round, block] = [mm(w.deal), mm(w.round), mm(w.label + w.value)];
  const totalsLeft = CONTENT_WIDTH - block;

  it.each([
    [1, 1, 3],
    [4, 1, 7], // the totals block is the taller
    [1, 16, 18],
    [4, 16, 18],
  ])(
    '%i round(s), %i deal(s): %i rows of 7 mm, across the content width',
    (rounds, deals, rows) => {
      const d = scoresDrawing(rounds, deals);
      expect(d.height).toBeCloseTo(rows * H, 9);
      expect(d.width).toBe(CONTENT_WIDTH);
    },
  );

  // [line crossed, where, lines met as [start, width] in points]
  it.each<[string, boolean, number, Array<[number, number]>]>([
    [
      'across the header row',
      true,
      H / 2,
      [
        [0, 2],
        [deal - 2, 2],
        ...[1, 2, 3, 4].map((i): [number, number] => [deal + i * round - 2, 2]),
      ],
    ],
    [
      'across a deal row',
      true,
      3.5 * H,
      [
        [0, 2],
        [deal - 1, 1],
        ...[1, 2, 3, 4].map((i): [number, number] => [deal + i * round - 2, 2]),
      ],
    ],
    [
      'across the TOTAL row',
      true,
      17.5 * H,
      [
        [0, 2],
        [deal - 2, 2],
        ...[1, 2, 3, 4].map((i): [number, number] => [deal + i * round - 2, 2]),
      ],
    ],
    [
      'down a round column',
      false,
      deal + round / 2,
      [
        [0, 2],
        [H - 2, 2],
        ...Array.from({ length: 15 }, (_, n): [number, number] => [(n + 2) * H - 1, 1]),
        [17 * H - 2, 2],
        [18 * H - 2, 2],
      ],
    ],
  ])('the grid, %s', (_case, horizontal, across, expected) => {
    const ink = inkAlong(four, horizontal, across).filter(
      ([from]) => !horizontal || from < totalsLeft,
    );
    expectLines(ink, expected);
  });

  it.each<[string, boolean, number, Array<[number, number]>]>([
    [
      'across a round row',
      true,
      1.5 * H,
      [
        [0, 2],
        [mm(w.label) - 1, 1],
        [block - 2, 2],
      ],
    ],
    [
      'across TOTAL GÉNÉRAL',
      true,
      H / 2,
      [
        [0, 2],
        [block - 2, 2],
      ],
    ],
    // Partie 1, Partie 2, Sous-total, Partie 3, Partie 4, TOTAL
    [
      'down the labels',
      false,
      mm(w.label) / 2,
      [
        [0, 2],
        [H - 2, 2],
        [2 * H - 1, 1],
        [3 * H, 2],
        [4 * H - 1, 1],
        [5 * H - 1, 1],
        [6 * H, 2],
        [7 * H - 2, 2],
      ],
    ],
  ])('the totals block at the right edge, %s', (_case, horizontal, across, expected) => {
    const shift = horizontal ? totalsLeft : 0;
    const ink = inkAlong(four, horizontal, horizontal ? across : totalsLeft + across).filter(
      ([from]) => !horizontal || from >= totalsLeft,
    );
    expectLines(
      ink,
      expected.map(([from, width]) => [from + shift, width]),
    );
  });

  it('keeps 5 mm between the grid and the totals block with 4 rounds', () => {
    const [, gridRight] = inkAlong(four, true, H / 2)
      .filter(([from]) => from < totalsLeft)
      .at(-1)!;
    // The content width is the library's A4 width less the margins, a few thousandths over 184 mm.
    expect(totalsLeft - gridRight).toBeCloseTo(mm(BLOCK_GAP_MM), 2);
  });

  it('labels the rows and columns', () => {
    const texts = four.labels.map((l) => l.text);
    expect(texts.slice(0, 5)).toEqual(['DONNES', 'Partie 1', 'Partie 2', 'Partie 3', 'Partie 4']);
    expect(texts.slice(5, 21)).toEqual(Array.from({ length: 16 }, (_, i) => String(i + 1)));
    expect(texts.slice(21)).toEqual([
      'TOTAL',
      'TOTAL GÉNÉRAL',
      'Partie 1 :',
      'Partie 2 :',
      'Sous-total :',
      'Partie 3 :',
      'Partie 4 :',
      'TOTAL :',
    ]);
    const bold = four.labels.filter((l) => l.bold).map((l) => l.text);
    expect(bold).toEqual([
      'DONNES',
      'Partie 1',
      'Partie 2',
      'Partie 3',
      'Partie 4',
      'TOTAL',
      'TOTAL GÉNÉRAL',
      'Sous-total :',
      'TOTAL :',
    ]);
  });
});

describe('texts in their boxes', () => {
  const drawings = {
    'scores, 4 rounds': scoresDrawing(4, 16),
    'scores, 1 round': scoresDrawing(1, 3),
    complement: complementDrawing(),
  };
  const boxed = (d: Drawing) => d.labels.filter((l) => l.text !== 'Points à marquer de 0 à 162 :');
  const middle = (l: Label) => l.y - 0.9 * l.size + lineHeight(l.size) / 2;

  it.each(Object.entries(drawings))(
    '%s: centred texts span the blank between the side lines',
    (_case, d) => {
      for (const l of boxed(d).filter((l) => l.width !== undefined)) {
        const [left, right] = blankAround(d, true, middle(l), l.x + l.width! / 2);
        expect([l.text, l.x, l.x + l.width!]).toEqual([l.text, closeTo(left), closeTo(right)]);
      }
    },
  );

  it.each(Object.entries(drawings))(
    '%s: every line of text is centred between the lines above and below',
    (_case, d) => {
      for (const l of boxed(d)) {
        const [top, bottom] = blankAround(d, false, l.x + 1, middle(l));
        expect(middle(l)).toBeCloseTo((top + bottom) / 2, 9);
      }
    },
  );

  it('the totals labels start 4 pt after their left line', () => {
    const d = drawings['scores, 4 rounds'];
    const inset = d.labels.filter((l) => l.width === undefined);
    expect(inset.map((l) => l.text)).toEqual([
      'Partie 1 :',
      'Partie 2 :',
      'Sous-total :',
      'Partie 3 :',
      'Partie 4 :',
      'TOTAL :',
    ]);
    for (const l of inset) expect(l.x - blankAround(d, true, middle(l), l.x)[0]).toBeCloseTo(4, 9);
  });

  it('sizes: 11 pt in the scores row, 10 pt in the complement table', () => {
    expect(new Set(drawings['scores, 4 rounds'].labels.map((l) => l.size))).toEqual(new Set([11]));
    expect(new Set(boxed(drawings.complement).map((l) => l.size))).toEqual(new Set([10]));
  });
});

describe('the complement table as drawn', () => {
  const d = complementDrawing();
  const [w, h] = [mm(10), mm(5)];
  const top = lineHeight(11) + 4;

  it('has its bold title above, 4 pt over the table', () => {
    expect(d.labels[0]).toEqual({
      text: 'Points à marquer de 0 à 162 :',
      x: 0,
      y: 0.9 * 11,
      size: 11,
      bold: true,
    });
    expect(Math.min(...d.rules.map((r) => r.y))).toBeCloseTo(top, 9);
    expect(d.height).toBeCloseTo(top + 9 * h, 9);
  });

  it('reads 1 161 10 152 … along its first row', () => {
    const first = d.labels.filter((l) => Math.abs(l.y - d.labels[1].y) < 1e-9).map((l) => l.text);
    expect(first.join(' ')).toBe('1 161 10 152 19 143 28 134 37 125 46 116 55 107 64 98 73 89');
  });

  it.each<[string, boolean, number, Array<[number, number]>]>([
    [
      'down a column',
      false,
      w / 2,
      [
        [top, 2],
        ...Array.from({ length: 8 }, (_, r): [number, number] => [top + (r + 1) * h, 1]),
        [top + 9 * h - 2, 2],
      ],
    ],
    [
      'across a row',
      true,
      top + 4.5 * h,
      [
        [0, 2],
        ...Array.from({ length: 9 }, (_, c): Array<[number, number]> => [
          [(2 * c + 1) * w - 1, 1],
          [(2 * c + 2) * w - 2, 2],
        ]).flat(),
      ],
    ],
  ])('lines met %s', (_case, horizontal, across, expected) => {
    expectLines(inkAlong(d, horizontal, across), expected);
  });
});

it('the names labels stand at the left and at 85 % of the width', () => {
  const d = namesDrawing();
  expect(d.labels.map((l) => [l.text, l.x, l.bold, l.size])).toEqual([
    ['NOM(S) :', 0, true, 11],
    ['N° :', 0.85 * CONTENT_WIDTH, true, 11],
  ]);
  expect(d.height).toBeCloseTo(lineHeight(11), 9);
});

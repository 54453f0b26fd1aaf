// @vitest-environment node
// Real sheets, read back with poppler's tools as a reader or a printer would see them.
// The PDFs and their pictures stay in tests/e2e/artifacts/score-sheet/ to be looked at.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';
import type { ScoreSheetInput } from './input';
import { mm, PAGE_MARGIN_MM, scoresRowWidths } from './layout';
import { renderScoreSheet, type ScoreSheetAssets } from './ScoreSheetDocument';

const asset = (path: string) => fileURLToPath(new URL(`../../assets/${path}`, import.meta.url));
const ASSETS: ScoreSheetAssets = {
  logo: asset('logo_noir.png'),
  font: { regular: asset('fonts/Arimo-Regular.ttf'), bold: asset('fonts/Arimo-Bold.ttf') },
};
const OUT = fileURLToPath(new URL('../../../tests/e2e/artifacts/score-sheet/', import.meta.url));

const run = (tool: string, ...args: string[]) => execFileSync(tool, args, { encoding: 'utf8' });

const base: ScoreSheetInput = {
  nom: "Coupe d'hiver",
  lieu: 'Salle des fêtes de Plouay',
  donnes_par_partie: 12,
  total_points_table: 1944,
  nb_parties: 4,
  reglement: 'Les annonces sont comptées. Belote et rebelote : 20 points.',
};
const sixteen = { donnes_par_partie: 16, total_points_table: 2592 };
// Longer than the form lets one type (an imported tournament can carry it); the last
// article must reach the paper.
const LONG_REGLEMENT = Array.from(
  { length: 60 },
  (_, i) =>
    `Article ${i + 1} : chaque équipe inscrit ses points à la fin de chaque donne et les fait contresigner.`,
).join(' ');

const cases = {
  standard: base,
  'one-round': { ...base, ...sixteen, nb_parties: 1 },
  'four-rounds': { ...base, ...sixteen },
  'empty-reglement': { ...base, ...sixteen, lieu: '', reglement: '' },
  'long-reglement': { ...base, ...sixteen, reglement: LONG_REGLEMENT },
  'full-form-reglement': { ...base, ...sixteen, reglement: LONG_REGLEMENT.slice(0, 700) },
  'foreign-name': { ...base, nom: 'Coupe 🏆 des Ωmega', lieu: 'Cafe\u0301 du port' },
  // Names of French club lists that Helvetica cannot draw, on the fullest sheet.
  'names-beyond-helvetica': {
    ...base,
    ...sixteen,
    nom: 'Coupe Łukasz Ștefan',
    lieu: 'Salle Nguyễn Văn Ağaoğlu',
    reglement: 'Arbitre : Mme Dvořáková. Les annonces sont comptées.',
  },
  'french-signs': {
    ...base,
    nom: 'Coupe d’hiver – Œuvre',
    lieu: 'Salle « Les Œillets » à L’Haÿ',
    reglement: 'Mise : 5 € par équipe… Belote et rebelote : 20 points.',
  },
  // The name and place stay in Helvetica: each text has its own font.
  'regulation-beyond-helvetica': { ...base, reglement: 'Arbitre : M. Wałęsa, Жюль Гаврилов.' },
  'full-form-reglement-beyond-helvetica': {
    ...base,
    ...sixteen,
    nom: 'Coupe Nguyễn',
    lieu: 'Salle Ştefan',
    reglement: `Ł${LONG_REGLEMENT.slice(0, 699)}`,
  },
  'long-name': {
    ...base,
    nom: 'Grand concours de belote de la Saint-Martin, ouvert à tous les clubs du canton de Plouay',
  },
  // Typed without a single space: broken where it must, at the smallest size.
  'unbroken-name': { ...base, nom: 'W'.repeat(90), lieu: `Salle-${'Q'.repeat(70)}` },
} satisfies Record<string, ScoreSheetInput>;
type Case = keyof typeof cases;

const files = {} as Record<Case, string>;

beforeAll(async () => {
  rmSync(OUT, { recursive: true, force: true });
  mkdirSync(OUT, { recursive: true });
  for (const [name, values] of Object.entries(cases) as Array<[Case, ScoreSheetInput]>) {
    const blob = await renderScoreSheet(values, ASSETS);
    expect(blob.type).toBe('application/pdf');
    const file = `${OUT}${name}.pdf`;
    writeFileSync(file, Buffer.from(await blob.arrayBuffer()));
    run('pdftoppm', '-r', '100', '-png', file, `${OUT}${name}`);
    files[name] = file;
  }
}, 120000);

const pageCount = (c: Case) => Number(/Pages:\s+(\d+)/.exec(run('pdfinfo', files[c]))![1]);
const text = (c: Case, page?: number) =>
  run(
    'pdftotext',
    '-layout',
    ...(page ? ['-f', String(page), '-l', String(page)] : []),
    files[c],
    '-',
  );

describe('the sheet of 4 rounds and 12 deals', () => {
  it('is one A4 portrait page', () => {
    const info = run('pdfinfo', files.standard);
    expect(info).toMatch(/Pages:\s+1\n/);
    expect(info).toMatch(/Page size:\s+595\.2\d x 841\.8\d pts \(A4\)/);
    expect(info).toMatch(/Page rot:\s+0\n/);
  });

  it('carries the black logo', () => {
    expect(run('pdfimages', '-list', files.standard)).toMatch(/^\s+1\s+0 image\s+600\s+345\s/m);
  });

  it('carries every text of the sheet', () => {
    const t = text('standard');
    for (const expected of [
      "Coupe d'hiver",
      'Salle des fêtes de Plouay',
      'Total 12 donnes : 1944 points',
      'NOM(S) :',
      'N° :',
      'DONNES',
      'TOTAL GÉNÉRAL',
      'Sous-total :',
      'TOTAL :',
      'Points à marquer de 0 à 162 :',
      'Règlement :',
      'Les annonces sont comptées. Belote et rebelote : 20 points.',
      'Document généré par Donnevale – https://www.donnevale.fr',
    ])
      expect(t).toContain(expected);
    for (let i = 1; i <= 4; i++) {
      expect(t).toMatch(new RegExp(`Partie ${i}\\s`));
      expect(t).toContain(`Partie ${i} :`);
    }
    expect(t).not.toContain('Partie 5');
    const deals = t.split('\n').map((l) => l.trim().split(/\s+/)[0]);
    expect(deals.filter((d) => /^\d+$/.test(d) && Number(d) <= 12).length).toBeGreaterThanOrEqual(
      12,
    );
  });

  it('centres the texts of the cells between their lines', () => {
    const words = [
      ...run('pdftotext', '-bbox', files['four-rounds'], '-').matchAll(
        /<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</g,
      ),
    ];
    const leftmostCentre = (text: string) =>
      Math.min(...words.filter((m) => m[3] === text).map((m) => (Number(m[1]) + Number(m[2])) / 2));
    const [left, deal, pair] = [mm(PAGE_MARGIN_MM), mm(scoresRowWidths(4).deal), mm(10)];
    // [text, the middle between its cell's side lines]
    for (const [text, x] of [
      ['DONNES', left + deal / 2], // 2 pt on either side
      ['16', left + (deal + 1) / 2], // 2 pt at the left, 1 pt at the right
      ['161', left + 1.5 * pair - 1], // none at the left, 2 pt at the right
    ] as const)
      expect([text, leftmostCentre(text)]).toEqual([text, expect.closeTo(x, 3)]);
  });

  it('lays out the complement table by columns of 9', () => {
    const lines = text('standard')
      .split('\n')
      .map((l) => l.trim().split(/\s+/).join(' '));
    expect(lines).toContain('1 161 10 152 19 143 28 134 37 125 46 116 55 107 64 98 73 89');
    expect(lines).toContain('9 153 18 144 27 135 36 126 45 117 54 108 63 99 72 90 81 81');
  });
});

describe('the other sheets', () => {
  it('one round: Partie 1 then TOTAL, no sub-total', () => {
    const t = text('one-round');
    expect(t).toContain('Partie 1 :');
    expect(t).toContain('TOTAL :');
    expect(t).not.toContain('Sous-total');
    expect(t).not.toContain('Partie 2');
    expect(t).toContain('Total 16 donnes : 2592 points');
    expect(t).toMatch(/^\s*16\s*$/m);
  });

  it('an empty regulation leaves its block out', () => {
    expect(text('empty-reglement')).not.toContain('Règlement');
  });

  it.each(['full-form-reglement', 'full-form-reglement-beyond-helvetica'] as const)(
    '%s: a regulation as long as the form allows still fits the page of 16 deals',
    (c) => {
      expect(pageCount(c)).toBe(1);
      expect(text(c)).toContain('Article 7 :');
    },
  );

  it('a longer regulation goes on over a second page, the footer on both', () => {
    expect(pageCount('long-reglement')).toBe(2);
    const [first, second] = [text('long-reglement', 1), text('long-reglement', 2)];
    expect(first).toContain('Règlement :');
    expect(second).toContain('Article 60 :');
    for (const page of [first, second]) expect(page).toContain('Document généré par Donnevale');
  });

  it('a character that neither font draws shows as "?", decomposed accents composed', () => {
    const t = text('foreign-name');
    expect(t).toContain('Coupe ? des Ωmega');
    expect(t).toContain('Café du port');
  });

  it('a name without spaces is broken into lines, every letter kept', () => {
    const t = text('unbroken-name');
    const runs = (letter: string) =>
      [...t.matchAll(new RegExp(`${letter}+`, 'g'))].map((m) => m[0].length);
    expect(runs('W').length).toBeGreaterThan(1);
    expect(runs('W').reduce((a, b) => a + b, 0)).toBe(90);
    expect(runs('Q').reduce((a, b) => a + b, 0)).toBe(70);
    expect(pageCount('unbroken-name')).toBe(1);
  });

  it('a long name is set small enough to stay on the page', () => {
    expect(pageCount('long-name')).toBe(1);
    const t = text('long-name').split(/\s+/).join(' ');
    expect(t).toContain(
      'Grand concours de belote de la Saint-Martin, ouvert à tous les clubs du canton de Plouay',
    );
  });
});

describe('the fonts: Helvetica for every text it can draw, else the embedded one', () => {
  /** The document's fonts: name (without the subset tag), embedded, subset. */
  const fonts = (c: Case) =>
    run('pdffonts', files[c])
      .trim()
      .split('\n')
      .slice(2)
      .map((row) => {
        const m =
          /^(?:[A-Z]{6}\+)?(\S+)\s+(?:Type 1|CID TrueType)\s+\S+\s+(yes|no)\s+(yes|no)/.exec(row);
        expect(m, row).not.toBeNull();
        return `${m![1]} ${m![2] === 'yes' ? 'embedded' : 'standard'}${m![3] === 'yes' ? ' subset' : ''}`;
      })
      .sort();
  const HELVETICA = ['Helvetica standard', 'Helvetica-Bold standard'];

  it.each([
    ['standard', HELVETICA],
    ['french-signs', HELVETICA],
    ['foreign-name', ['Arimo-Bold embedded subset', ...HELVETICA]],
    ['regulation-beyond-helvetica', ['Arimo embedded subset', ...HELVETICA]],
    [
      'names-beyond-helvetica',
      ['Arimo-Bold embedded subset', 'Arimo embedded subset', ...HELVETICA],
    ],
  ] as const)('%s', (c, expected) => {
    expect(fonts(c)).toEqual([...expected].sort());
  });

  it.each([
    [
      'names-beyond-helvetica',
      ['Coupe Łukasz Ștefan', 'Salle Nguyễn Văn Ağaoğlu', 'Mme Dvořáková'],
    ],
    [
      'french-signs',
      ['Coupe d’hiver – Œuvre', 'Salle « Les Œillets » à L’Haÿ', 'Mise : 5 € par équipe…'],
    ],
    ['regulation-beyond-helvetica', ['Arbitre : M. Wałęsa, Жюль Гаврилов.']],
  ] as const)('%s: every text reads back as typed', (c, expected) => {
    const t = text(c);
    for (const typed of expected) expect(t).toContain(typed);
    expect(t).not.toContain('?');
  });

  it('a sheet with names beyond Helvetica is still one A4 page, laid out as with Helvetica', () => {
    const info = run('pdfinfo', files['names-beyond-helvetica']);
    expect(info).toMatch(/Pages:\s+1\n/);
    expect(info).toMatch(/Page size:\s+595\.28 x 841\.89 pts \(A4\)/);
    // The embedded font has Helvetica's widths and line height: the blocks stand where the
    // same sheet in Helvetica puts them.
    const top = (c: Case, word: string) =>
      Number(
        new RegExp(`yMin="([\\d.]+)" xMax="[\\d.]+" yMax="[\\d.]+">${word}<`).exec(
          run('pdftotext', '-bbox', files[c], '-'),
        )![1],
      );
    for (const word of ['DONNES', 'Points', 'Règlement'])
      expect([word, top('names-beyond-helvetica', word)]).toEqual([
        word,
        expect.closeTo(top('four-rounds', word), 2),
      ]);
  });
});

/** The page's greys at 72 dpi (one pixel per point), from poppler's PGM output. */
function greyPages(
  file: string,
): Array<{ width: number; height: number; at: (x: number, y: number) => number }> {
  const prefix = `${file}.grey`;
  run('pdftoppm', '-r', '72', '-gray', file, prefix);
  const pages = [];
  for (let p = 1; ; p++) {
    let data: Buffer;
    try {
      data = readFileSync(`${prefix}-${p}.pgm`);
    } catch {
      return pages;
    }
    const header = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(data.subarray(0, 32).toString('latin1'))!;
    const [width, height, offset] = [Number(header[1]), Number(header[2]), header[0].length];
    pages.push({ width, height, at: (x: number, y: number) => data[offset + y * width + x] });
  }
}

it.each(Object.keys(cases) as Case[])('%s: nothing is drawn in the 13 mm margins', (c) => {
  const margin = Math.floor(mm(PAGE_MARGIN_MM)) - 1;
  const pages = greyPages(files[c]);
  expect(pages.length).toBe(pageCount(c));
  for (const page of pages) {
    const inked: string[] = [];
    for (let y = 0; y < page.height; y++)
      for (let x = 0; x < page.width; x++) {
        const inMargin =
          x < margin || x >= page.width - margin || y < margin || y >= page.height - margin;
        if (inMargin && page.at(x, y) < 250) inked.push(`${x},${y}`);
      }
    expect(inked.slice(0, 5)).toEqual([]);
  }
});

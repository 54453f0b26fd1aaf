// What the score sheet shows and where, without the PDF library, so that the rules can be
// checked quickly and the button can decide without loading the library.
import type { ScoreSheetInput } from './input';

/** PDF points per millimetre. */
export const PT_PER_MM = 2.83465;
export const mm = (v: number): number => v * PT_PER_MM;

export const PAGE_MARGIN_MM = 13;
export const BLOCK_GAP_MM = 5;
/** A4 width less the two margins. */
export const CONTENT_WIDTH_MM = 210 - 2 * PAGE_MARGIN_MM;
/** The same in points, from the A4 width the PDF library gives the page. */
export const CONTENT_WIDTH = 595.28 - 2 * mm(PAGE_MARGIN_MM);

export const MAX_PARTIES = 4;
export const MAX_DONNES = 16;

/** The sheet holds at most 4 rounds and 16 deals. */
export function isPrintable(
  values: Pick<ScoreSheetInput, 'nb_parties' | 'donnes_par_partie'>,
): boolean {
  return values.nb_parties <= MAX_PARTIES && values.donnes_par_partie <= MAX_DONNES;
}

const FIT_LARGEST = 22;
const FIT_SMALLEST = 8;
const FIT_REFERENCE_LENGTH = 32;

/**
 * Font size of the name and the place: 22 pt up to 32 characters, then smaller in proportion,
 * never below 8 pt. The length is JavaScript's (UTF-16 code units).
 */
export function fitFontSize(text: string): number {
  if (text.length === 0) return FIT_LARGEST;
  const size = Math.floor(FIT_LARGEST * Math.min(1, FIT_REFERENCE_LENGTH / text.length));
  return Math.max(FIT_SMALLEST, size);
}

export const LOGO_MAX_WIDTH_MM = 30;
export const LOGO_GAP_MM = 5;
/** Room for the name and the place: the content's width less the logo and the space after it. */
export const HEADER_TEXT_WIDTH = CONTENT_WIDTH - mm(LOGO_MAX_WIDTH_MM + LOGO_GAP_MM);

/**
 * The text with a line break inside every word too wide for `width`, where it must: each
 * piece as long as fits. `measure` gives a text's width as it is set. Lines break between
 * words as usual; a word without room (a name typed without spaces) would run off the page.
 */
export function breakLongWords(
  text: string,
  width: number,
  measure: (text: string) => number,
): string {
  return text
    .split(/(\s+)/)
    .map((word) => {
      if (word.trim() === '' || measure(word) <= width) return word;
      const pieces: string[] = [];
      let piece = '';
      for (const ch of word) {
        if (piece !== '' && measure(piece + ch) > width) {
          pieces.push(piece);
          piece = '';
        }
        piece += ch;
      }
      return [...pieces, piece].join('\n');
    })
    .join('');
}

export function dealLine(donnes: number, totalPoints: number): string {
  return `Total ${donnes} donnes : ${totalPoints} points`;
}

/**
 * The tournament's name as typed, but for "/": no file system takes it, and the web view
 * would keep only what follows the last one ("Coupe 2025/2026" would give "2026 - …").
 */
export function scoreSheetFileName(nom: string): string {
  return `${nom.replaceAll('/', '_')} - feuille de points.pdf`;
}

export interface ScoresRowWidths {
  /** first column of the grid of deals */
  deal: number;
  /** one column per round */
  round: number;
  /** totals block: label and value columns */
  label: number;
  value: number;
}

const NATURAL_WIDTHS: ScoresRowWidths = { deal: 20, round: 25, label: 35, value: 35 };

/**
 * Column widths (mm) of the grid and of the totals block. With 4 rounds the natural widths
 * need 195 mm of the 184 between the margins: the round columns and the totals block then
 * shrink in the same proportion, so that the 5 mm gap is kept and nothing reaches the margin.
 * The first column keeps its 20 mm, which "DONNES" needs.
 */
export function scoresRowWidths(nbParties: number): ScoresRowWidths {
  const w = NATURAL_WIDTHS;
  const shrinkable = nbParties * w.round + w.label + w.value;
  const room = CONTENT_WIDTH_MM - BLOCK_GAP_MM - w.deal;
  const scale = Math.min(1, room / shrinkable);
  return { deal: w.deal, round: w.round * scale, label: w.label * scale, value: w.value * scale };
}

export type TotalsRowKind = 'partie' | 'sous-total' | 'total';

export interface TotalsRow {
  kind: TotalsRowKind;
  label: string;
  /** width of the row's bottom line, in points */
  bottom: 0 | 1 | 2;
}

/**
 * The rows of the totals block under "TOTAL GÉNÉRAL": one per round, "Sous-total :" after
 * round 2, "TOTAL :" after the last. A round row has no bottom line where the row after it
 * draws its own thick top line.
 */
export function totalsRows(nbParties: number): TotalsRow[] {
  const rows: TotalsRow[] = [];
  for (let r = 1; r <= nbParties; r++) {
    rows.push({
      kind: 'partie',
      label: `Partie ${r} :`,
      bottom: r === 2 || r === nbParties ? 0 : 1,
    });
    if (r === 2) rows.push({ kind: 'sous-total', label: 'Sous-total :', bottom: 1 });
  }
  rows.push({ kind: 'total', label: 'TOTAL :', bottom: 2 });
  return rows;
}

const COMPLEMENT_TOTAL = 162;
const COMPLEMENT_COLUMNS = 9;

export interface ComplementPair {
  n: number;
  complement: number;
}

/**
 * The reminder of the complements to 162, whatever the tournament's points per deal: the
 * pairs (n, 162 − n) for n = 1..81 in chunks of 9, chunk k read down column k. Gives the rows.
 */
export function complementRows(): ComplementPair[][] {
  const pairs = Math.floor(COMPLEMENT_TOTAL / 2);
  const perColumn = Math.ceil(pairs / COMPLEMENT_COLUMNS);
  const rows: ComplementPair[][] = [];
  for (let row = 0; row < perColumn; row++) {
    const line: ComplementPair[] = [];
    for (let col = 0; col < COMPLEMENT_COLUMNS; col++) {
      const n = col * perColumn + row + 1;
      if (n <= pairs) line.push({ n, complement: COMPLEMENT_TOTAL - n });
    }
    rows.push(line);
  }
  return rows;
}

// Beyond Latin-1, the standard PDF fonts' encoding (WinAnsi) has these characters only.
const WIN_ANSI_EXTRAS = new Set('€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ\u2010\u2011\u202f');

const inWinAnsi = (ch: string, code: number): boolean =>
  (code >= 0x20 && code < 0x7f) || (code >= 0xa0 && code <= 0xff) || WIN_ANSI_EXTRAS.has(ch);
/** A control character, which no font draws: "?" whatever the font. */
const isControl = (ch: string): boolean => ch !== '\n' && /\p{Cc}/u.test(ch);

/** Helvetica (nothing embedded) or the font the sheet embeds. */
export type SheetFont = 'standard' | 'embedded';

/**
 * The font a text of the tournament's (its name, place, regulation) is set in: Helvetica
 * when its encoding holds every character of the text; otherwise the embedded font, which
 * also draws the letters of Central and Eastern Europe, Vietnam, Greece and the Cyrillic
 * scripts. A control character decides nothing: no font draws it.
 */
export function fontForText(text: string): SheetFont {
  for (const ch of text.normalize('NFC')) {
    if (!inWinAnsi(ch, ch.codePointAt(0)!) && ch !== '\n' && !isControl(ch)) return 'embedded';
  }
  return 'standard';
}

/**
 * The text as Helvetica can draw it: a character outside its encoding would come out as
 * other glyphs, so it is shown as "?". Decomposed accents are composed first.
 */
export function standardFontText(text: string): string {
  let out = '';
  for (const ch of text.normalize('NFC')) {
    const drawable = ch === '\n' || inWinAnsi(ch, ch.codePointAt(0)!);
    out += drawable ? ch : '?';
  }
  return out;
}

/**
 * The text as the embedded font can draw it (`hasGlyph` tells its glyphs): a character it
 * lacks (an emoji, a Chinese letter) or a control character is shown as "?", not as an
 * empty box. Decomposed accents are composed first.
 */
export function embeddedFontText(text: string, hasGlyph: (codePoint: number) => boolean): string {
  let out = '';
  for (const ch of text.normalize('NFC')) {
    const drawable = ch === '\n' || (!isControl(ch) && hasGlyph(ch.codePointAt(0)!));
    out += drawable ? ch : '?';
  }
  return out;
}

/** Border widths, in points: frames and inner lines. */
const FRAME = 2;
const INNER = 1;

const CELL_HEIGHT = mm(7);
const COMPLEMENT_CELL_WIDTH = mm(10);
const COMPLEMENT_CELL_HEIGHT = mm(5);
/** Inner spacing left and right of the totals block's texts. */
const TOTALS_INSET = 4;
/** Size of the sheet's texts and block titles. */
export const TEXT_SIZE = 11;
/** Space below a block title. */
export const TITLE_GAP = 4;

// A line of Helvetica as the PDF library sets it: 1.1 × the size high, the baseline 0.9 × the
// size below its top.
export const lineHeight = (size: number): number => 1.1 * size;
const baseline = (top: number, size: number): number => top + 0.9 * size;

/** A filled black rectangle (a border), in points from the drawing's top left corner. */
export interface Rule {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A line of text in Helvetica; `y` is its baseline. With a `width`, centred over it from `x`. */
export interface Label {
  text: string;
  x: number;
  y: number;
  width?: number;
  size: number;
  bold: boolean;
}

/** What a block of the sheet draws: black rectangles and texts, within its width and height. */
export interface Drawing {
  width: number;
  height: number;
  rules: Rule[];
  labels: Label[];
}

interface Borders {
  top?: number;
  right?: number;
  bottom?: number;
  left?: number;
}

interface CellText {
  text: string;
  size?: number;
  bold?: boolean;
  /** left-aligned after this inner spacing, instead of centred */
  inset?: number;
}

/**
 * A box of the sheet: its borders inside its edges, its text centred (or inset from the
 * left) in what the borders leave, as the library's boxes would lay it out.
 */
function cell(
  into: Drawing,
  x: number,
  y: number,
  width: number,
  height: number,
  b: Borders,
  content?: CellText,
): void {
  const [top, right, bottom, left] = [b.top ?? 0, b.right ?? 0, b.bottom ?? 0, b.left ?? 0];
  if (top) into.rules.push({ x, y, width, height: top });
  if (bottom) into.rules.push({ x, y: y + height - bottom, width, height: bottom });
  if (left) into.rules.push({ x, y, width: left, height });
  if (right) into.rules.push({ x: x + width - right, y, width: right, height });
  if (!content) return;
  const size = content.size ?? TEXT_SIZE;
  const lineTop = y + top + (height - top - bottom - lineHeight(size)) / 2;
  const label: Label = {
    text: content.text,
    x: x + left,
    y: baseline(lineTop, size),
    size,
    bold: content.bold ?? false,
  };
  if (content.inset === undefined) label.width = width - left - right;
  else label.x += content.inset;
  into.labels.push(label);
}

/**
 * The scores row: the grid of deals at the left edge of the content, the totals block at
 * its right edge.
 */
export function scoresDrawing(nbParties: number, donnes: number): Drawing {
  const w = scoresRowWidths(nbParties);
  const [deal, round, label, value] = [mm(w.deal), mm(w.round), mm(w.label), mm(w.value)];
  const totals = totalsRows(nbParties);
  const h = CELL_HEIGHT;
  const d: Drawing = {
    width: CONTENT_WIDTH,
    height: Math.max(donnes + 2, totals.length + 1) * h,
    rules: [],
    labels: [],
  };
  const rounds = Array.from({ length: nbParties }, (_, i) => i + 1);
  const roundX = (i: number) => deal + (i - 1) * round;

  cell(
    d,
    0,
    0,
    deal,
    h,
    { top: FRAME, right: FRAME, bottom: FRAME, left: FRAME },
    { text: 'DONNES', bold: true },
  );
  for (const i of rounds)
    cell(
      d,
      roundX(i),
      0,
      round,
      h,
      { top: FRAME, right: FRAME, bottom: FRAME },
      { text: `Partie ${i}`, bold: true },
    );
  for (let n = 1; n <= donnes; n++) {
    const bottom = n === donnes ? FRAME : INNER;
    cell(d, 0, n * h, deal, h, { left: FRAME, right: INNER, bottom }, { text: String(n) });
    for (const i of rounds) cell(d, roundX(i), n * h, round, h, { right: FRAME, bottom });
  }
  const last = (donnes + 1) * h;
  cell(
    d,
    0,
    last,
    deal,
    h,
    { left: FRAME, right: FRAME, bottom: FRAME },
    { text: 'TOTAL', bold: true },
  );
  for (const i of rounds) cell(d, roundX(i), last, round, h, { right: FRAME, bottom: FRAME });

  const x = d.width - label - value;
  cell(
    d,
    x,
    0,
    label + value,
    h,
    { top: FRAME, right: FRAME, bottom: FRAME, left: FRAME },
    { text: 'TOTAL GÉNÉRAL', bold: true },
  );
  totals.forEach((row, k) => {
    const [y, top] = [(k + 1) * h, row.kind === 'partie' ? 0 : FRAME];
    const text = { text: row.label, bold: row.kind !== 'partie', inset: TOTALS_INSET };
    cell(d, x, y, label, h, { top, left: FRAME, right: INNER, bottom: row.bottom }, text);
    cell(d, x + label, y, value, h, { top, right: FRAME, bottom: row.bottom });
  });
  return d;
}

/** The complement table under its title "Points à marquer de 0 à 162 :". */
export function complementDrawing(): Drawing {
  const rows = complementRows();
  const [w, h] = [COMPLEMENT_CELL_WIDTH, COMPLEMENT_CELL_HEIGHT];
  const tableTop = lineHeight(TEXT_SIZE) + TITLE_GAP;
  const d: Drawing = {
    width: 2 * w * rows[0].length,
    height: tableTop + rows.length * h,
    rules: [],
    labels: [
      {
        text: 'Points à marquer de 0 à 162 :',
        x: 0,
        y: baseline(0, TEXT_SIZE),
        size: TEXT_SIZE,
        bold: true,
      },
    ],
  };
  rows.forEach((pairs, r) => {
    const y = tableTop + r * h;
    const top = r === 0 ? FRAME : INNER;
    const bottom = r === rows.length - 1 ? FRAME : 0;
    pairs.forEach(({ n, complement }, c) => {
      const x = 2 * c * w;
      cell(
        d,
        x,
        y,
        w,
        h,
        { top, bottom, right: INNER, left: c === 0 ? FRAME : 0 },
        { text: String(n), size: 10 },
      );
      cell(
        d,
        x + w,
        y,
        w,
        h,
        { top, bottom, right: FRAME },
        { text: String(complement), size: 10 },
      );
    });
  });
  return d;
}

/** The labels under the header, where the participant writes its names and number. */
export function namesDrawing(): Drawing {
  const y = baseline(0, TEXT_SIZE);
  return {
    width: CONTENT_WIDTH,
    height: lineHeight(TEXT_SIZE),
    rules: [],
    labels: [
      { text: 'NOM(S) :', x: 0, y, size: TEXT_SIZE, bold: true },
      { text: 'N° :', x: 0.85 * CONTENT_WIDTH, y, size: TEXT_SIZE, bold: true },
    ],
  };
}

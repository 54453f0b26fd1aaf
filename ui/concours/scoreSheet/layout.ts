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

export const MAX_PARTIES = 4;
export const MAX_DONNES = 16;

/** The sheet holds at most 4 rounds and 16 deals. */
export function isPrintable(values: Pick<ScoreSheetInput, 'nb_parties' | 'donnes_par_partie'>): boolean {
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
    rows.push({ kind: 'partie', label: `Partie ${r} :`, bottom: r === 2 || r === nbParties ? 0 : 1 });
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

/**
 * The text as Helvetica, a standard PDF font with nothing embedded, can draw it: a character
 * outside its encoding (an emoji, a Greek or Chinese letter) would come out as other glyphs,
 * so it is shown as "?". Decomposed accents are composed first.
 */
export function standardFontText(text: string): string {
  let out = '';
  for (const ch of text.normalize('NFC')) {
    const code = ch.codePointAt(0)!;
    const drawable = ch === '\n' || (code >= 0x20 && code < 0x7f) || (code >= 0xa0 && code <= 0xff) || WIN_ANSI_EXTRAS.has(ch);
    out += drawable ? ch : '?';
  }
  return out;
}

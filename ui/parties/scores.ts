// Score entry without the page: side texts, what a table's state looks like, the
// filters and the reading of a score field.
import type { Concours, Participant, Table } from '../lib/records';

/** The ids of one table side, or null when the text is not a list of ids. */
export function parseEquipeIds(text: string): number[] | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  return Array.isArray(value) && value.every((id) => Number.isInteger(id))
    ? (value as number[])
    : null;
}

export function numeroById(participants: readonly Participant[]): Map<number, number> {
  return new Map(participants.map((p) => [p.id, p.numero]));
}

/** The numeros of a side joined by " et ", "?" for what cannot be named. */
export function sideText(equipe: string, numeros: ReadonlyMap<number, number>): string {
  const ids = parseEquipeIds(equipe);
  if (!ids) return '?';
  return ids.map((id) => String(numeros.get(id) ?? '?')).join(' et ');
}

export function sideLabel(modeParticipation: string, side: string): string {
  return `${modeParticipation === 'equipes' ? 'Équipe' : 'Participants'} ${side}`;
}

export interface TableLook {
  /** classes of the card */
  card: string;
  /** classes of the message line */
  tone: string;
  message: string | null;
}

export function tableLook(
  table: Pick<Table, 'etat' | 'score_a' | 'score_b'>,
  concours: Pick<Concours, 'min_points_equipe' | 'total_points_table'>,
): TableLook {
  switch (table.etat) {
    case 'pending':
      return { card: 'bg-gray-100', tone: 'text-gray-500', message: 'Aucun score renseigné.' };
    case 'waiting':
      return { card: 'bg-yellow-100', tone: 'text-yellow-700', message: 'Score incomplet.' };
    case 'error_minimum':
      return {
        card: 'bg-red-100',
        tone: 'text-red-700',
        message: `Score insuffisant (min. ${concours.min_points_equipe}).`,
      };
    case 'error_sum': {
      const sum = (table.score_a ?? 0) + (table.score_b ?? 0);
      return {
        card: 'bg-red-100',
        tone: 'text-red-700',
        message: `Total incorrect (${sum} au lieu de ${concours.total_points_table}).`,
      };
    }
    case 'finished':
      return { card: 'bg-green-200', tone: 'text-green-800', message: 'Scores validés.' };
    default:
      return { card: '', tone: '', message: null };
  }
}

/** The tables shown for the two search fields (texts as typed; empty means no filter). */
export function filterTables(
  tables: readonly Table[],
  tableText: string,
  participantText: string,
  numeros: ReadonlyMap<number, number>,
): Table[] {
  const tableNo = tableText === '' ? null : Number(tableText);
  const participantNo = participantText === '' ? null : Number(participantText);
  return tables.filter((t) => {
    if (tableNo !== null && t.numero !== tableNo) return false;
    if (participantNo === null) return true;
    return [t.equipe_a, t.equipe_b].some((side) =>
      (parseEquipeIds(side) ?? []).some((id) => numeros.get(id) === participantNo),
    );
  });
}

/**
 * A score field's content: the value to send (0 and empty send null), and why the content
 * is not a score, when it is not one.
 */
export interface ScoreReading {
  value: number | null;
  hint: string | null;
}

export const HINT_NOT_WHOLE = 'Score non enregistré : nombre entier attendu.';
export const HINT_OUT_OF_RANGE = 'Score non enregistré : nombre hors limites.';
/** A whole number the core could not store. */
export const HINT_UNSAVED = 'Score non enregistré';

/**
 * Reads what the number field holds. Content that is not a whole number (a text the field
 * cannot read, `badInput`, such as "1 000"; or "12.5") reads 0, so its side is sent as null
 * and no part of what was typed is stored; beyond ±(2^53 - 1) a number would not reach the
 * core exactly, so it reads 0 too. Either way the hint says why.
 */
export function readScore(text: string, badInput = false): ScoreReading {
  const refused = (hint: string): ScoreReading => ({ value: null, hint });
  if (badInput) return refused(HINT_NOT_WHOLE);
  if (text.trim() === '') return { value: null, hint: null };
  const n = Number(text);
  if (Number.isNaN(n)) return refused(HINT_NOT_WHOLE);
  if (!Number.isFinite(n) || Math.abs(n) > Number.MAX_SAFE_INTEGER)
    return refused(HINT_OUT_OF_RANGE);
  if (!Number.isInteger(n)) return refused(HINT_NOT_WHOLE);
  return { value: n === 0 ? null : n, hint: null };
}

/** A stored score as it is sent again: absent and 0 both as null. */
export function sentScore(stored: number | null): number | null {
  return stored === null || stored === 0 ? null : stored;
}

// The ranking tables: the participant search and the prize form's value.
import type { ClassementEntry } from '../lib/records';

export const NO_MATCH = 'Aucun participant ne correspond à la recherche.';

/** A blank search shows everything; otherwise the labels that contain it, ignoring case (untrimmed). */
export function searchRanking(entries: readonly ClassementEntry[], search: string): readonly ClassementEntry[] {
  if (search.trim() === '') return entries;
  const wanted = search.toLowerCase();
  return entries.filter((e) => e.label.toLowerCase().includes(wanted));
}

/** What a prize field sends: null when blank, the text as typed otherwise. */
export function prizeValue(text: string): string | null {
  return text.trim() === '' ? null : text;
}

/** The participant after this one in rank order, whatever the search shows. */
export function nextInRanking(entries: readonly ClassementEntry[], participantId: number): number | null {
  const i = entries.findIndex((e) => e.participant_id === participantId);
  return i >= 0 && i + 1 < entries.length ? entries[i + 1].participant_id : null;
}

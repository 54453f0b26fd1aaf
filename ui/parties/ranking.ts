// The ranking tables: the participant search and the prize form's value.
import type { ClassementEntry } from '../lib/records';

export const NO_MATCH = 'Aucun participant ne correspond à la recherche.';

// Names come from files of other systems, some of which write accents as separate marks
// ("e" + U+0301): both sides are compared in one form, the composed one the keyboard types.
const comparable = (text: string) => text.toLowerCase().normalize('NFC');

/** A blank search shows everything; otherwise the labels that contain it, ignoring case (untrimmed). */
export function searchRanking(
  entries: readonly ClassementEntry[],
  search: string,
): readonly ClassementEntry[] {
  if (search.trim() === '') return entries;
  const wanted = comparable(search);
  return entries.filter((e) => comparable(e.label).includes(wanted));
}

/** What a prize field sends: null when blank, the text as typed otherwise. */
export function prizeValue(text: string): string | null {
  return text.trim() === '' ? null : text;
}

/** The participant after this one in rank order, whatever the search shows. */
export function nextInRanking(
  entries: readonly ClassementEntry[],
  participantId: number,
): number | null {
  const i = entries.findIndex((e) => e.participant_id === participantId);
  return i >= 0 && i + 1 < entries.length ? entries[i + 1].participant_id : null;
}

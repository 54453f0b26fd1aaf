// The rounds of a tournament as the rounds page shows them: which tab opens on
// arrival, which pills can be chosen, and the title of each tab.
import type { Partie } from '../lib/records';

export const RESULTS = 'resultats';
/** A round number, or the results tab. */
export type Tab = number | typeof RESULTS;

export function sortParties(parties: readonly Partie[]): Partie[] {
  return [...parties].sort((a, b) => a.numero - b.numero);
}

const finished = (p: Partie) => p.etat === 'finished';

/** The largest number among the finished rounds; 0 when none is finished. */
export function lastFinishedNumero(parties: readonly Partie[]): number {
  return parties.filter(finished).reduce((n, p) => Math.max(n, p.numero), 0);
}

/** At least one round, and every one finished. */
export function allFinished(parties: readonly Partie[]): boolean {
  return parties.length > 0 && parties.every(finished);
}

/** The tab selected once the rounds are read (the list sorted by numero). */
export function arrivalTab(sorted: readonly Partie[]): Tab {
  if (sorted.every(finished)) return RESULTS;
  const last = sorted.filter(finished).at(-1);
  return last ? last.numero + 1 : 1;
}

/** The finished rounds and the one round in play can be opened, nothing beyond. */
export function roundPillEnabled(partie: Partie, lastFinished: number): boolean {
  return finished(partie) || partie.numero === lastFinished + 1;
}

export function tabTitle(tab: Tab): string {
  return tab === RESULTS ? 'Résultats' : `Partie ${tab}`;
}

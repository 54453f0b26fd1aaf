import { useCallback, useEffect, useState } from 'react';
import { getClassementPartie } from '../lib/api/parties';
import type { ClassementEntry, Concours } from '../lib/records';
import { useLatestOnly } from '../lib/useLatestOnly';
import {
  SALLE_RESULTS_CONTROL,
  SALLE_RESULTS_INDEX,
  parseResultsCommand,
  useBridgeEvent,
  type ResultsCommand,
} from './events';
import { emit } from '../lib/bridge';
import { HallHeader } from './HallHeader';
import { readStoredPosition, shownIndex, stepPosition, storePosition } from './resultsPosition';

export const RESULTS_REFRESH_MS = 2000;

/** The ranking over every round so far, asked again while the view is shown. */
function useRanking(concours: Concours): ClassementEntry[] {
  const [entries, setEntries] = useState<ClassementEntry[]>([]);
  // An answer still on its way once the view is gone, or for another tournament, is dropped.
  const readings = useLatestOnly();
  useEffect(() => {
    const isLatest = readings.ask();
    let inFlight = false;
    const load = () => {
      // One request at a time: a slow answer is not piled on.
      if (inFlight) return;
      inFlight = true;
      getClassementPartie(concours.id, concours.nb_parties)
        .then(
          (e) => isLatest() && setEntries(e),
          () => {}, // the entries stay as they were; the next refresh tries again
        )
        .finally(() => {
          inFlight = false;
        });
    };
    load();
    const timer = setInterval(load, RESULTS_REFRESH_MS);
    return () => clearInterval(timer);
  }, [concours.id, concours.nb_parties, readings]);
  return entries;
}

export function ResultsView({ concours }: { concours: Concours }) {
  const entries = useRanking(concours);
  const [position, setPosition] = useState(readStoredPosition);
  const count = entries.length;

  const step = useCallback(
    (command: ResultsCommand) => setPosition((p) => stepPosition(p, count, command)),
    [count],
  );

  useBridgeEvent(SALLE_RESULTS_CONTROL, (payload) => {
    const command = parseResultsCommand(payload);
    if (command) step(command);
  });

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'ArrowLeft') step({ action: 'prev' });
      else if (e.key === 'ArrowRight') step({ action: 'next' });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [step]);

  useEffect(() => {
    storePosition(position);
  }, [position]);
  useEffect(() => {
    emit(SALLE_RESULTS_INDEX, { index: position, total: count }).catch((e) => console.error(e));
  }, [position, count]);

  const entry = count > 0 ? entries[shownIndex(position, count)] : null;
  return (
    <div className="flex h-full w-full flex-col overflow-hidden bg-background text-text">
      <HallHeader nom={concours.nom} pill="Résultats" />
      {/* A line box must hold its glyphs: the web view repaints a changed text within its line
          boxes only, and the accent of a capital ("É") rises above the font's ascent. Texts
          that may carry one get 1.5 lines (the figures need no more than leading-tight). */}
      <div className="flex min-h-0 flex-1 flex-col items-center justify-center gap-4 text-center">
        {entry === null ? (
          <p className="text-2xl">Aucun résultat</p>
        ) : (
          <>
            <p className="text-8xl font-extrabold text-primary leading-tight">#{entry.rang}</p>
            <p className="text-4xl font-bold leading-tight">{entry.total_points} pts</p>
            <p className="text-2xl leading-normal">{entry.label}</p>
            <p className="text-6xl font-extrabold tracking-widest leading-normal">
              Équipe {entry.numero}
            </p>
            {entry.lot && <p className="text-xl leading-normal">Lot : {entry.lot}</p>}
          </>
        )}
      </div>
    </div>
  );
}

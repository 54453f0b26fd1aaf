import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { canFinalizePartie } from '../lib/api/parties';
import type { Partie } from '../lib/records';
import { useLatestOnly } from '../lib/useLatestOnly';

/**
 * Whether the round shown can be validated: asked of the core whenever that round changes
 * (another tab, or the rounds read again) and at each `check`. Checks overlap while scores
 * are saved: only the latest one counts, and `hold` (a save under way) makes the round not
 * ready until it is checked again.
 */
export function useFinalisable(round: Partie | undefined) {
  const [finalisable, setFinalisable] = useState(false);
  const checks = useLatestOnly();

  // Saves go on after their tab is left: the page asks which round is shown now.
  const shown = useRef(round);
  useLayoutEffect(() => {
    shown.current = round;
  }, [round]);
  const isShown = useCallback((partieId: number) => shown.current?.id === partieId, []);

  const check = useCallback(() => {
    const isLatest = checks.ask();
    const r = shown.current;
    if (!r) {
      setFinalisable(false);
      return;
    }
    canFinalizePartie(r.id).then(
      (ok) => {
        if (isLatest()) setFinalisable(ok && r.etat === 'active');
      },
      (e) => {
        console.error('Erreur lors de la vérification de la finalisation', e);
        if (isLatest()) setFinalisable(false);
      },
    );
  }, [checks]);

  useEffect(() => check(), [round, check]);

  const hold = useCallback(() => {
    checks.drop();
    setFinalisable(false);
  }, [checks]);

  return { finalisable, check, hold, isShown };
}

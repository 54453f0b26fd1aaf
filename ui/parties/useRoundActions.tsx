import { canFinalizePartie, effectuerTirage, setEtatPartie } from '../lib/api/parties';
import type { Partie } from '../lib/records';
import { useSingleFlight } from '../lib/useSingleFlight';
import { confirmDialog, DIALOG_COLORS } from '../kit/dialogs';
import { notifyPromise } from '../kit/notify';

interface Options {
  /** The round shown; none on the results tab. */
  round: Partie | undefined;
  finalisable: boolean;
  /** Reads the rounds again, which selects the tab of arrival. */
  reload: () => Promise<void>;
  /** The core holds other scores for this round than those shown: they are read again. */
  readAgain: (partieId: number) => void;
}

/** The draw and the validation of the round shown; a double click runs each once. */
export function useRoundActions({ round, finalisable, reload, readAgain }: Options) {
  const draw = useSingleFlight(async () => {
    if (!round) return;
    try {
      await notifyPromise(effectuerTirage(round.id), {
        loading: 'Tirage en cours...',
        success: <b>Tirage effectué !</b>,
        error: <b>Erreur lors du tirage.</b>,
      });
    } catch {
      return; // the notification tells; nothing is read again
    }
    await reload();
  });

  const validate = useSingleFlight(async () => {
    if (!finalisable || !round) return;
    const confirmed = await confirmDialog({
      title: 'Valider définitivement la partie ?',
      content: 'Les scores ne pourront plus être modifiés après validation.',
      icon: 'warning',
      confirmLabel: 'Oui, valider',
      confirmColor: DIALOG_COLORS.primary,
      cancelLabel: 'Annuler',
    });
    if (!confirmed) return;
    // Another copy of the program may have changed a score since the round was checked:
    // it is checked again right before it is closed, since a closed round cannot be mended.
    const ready = canFinalizePartie(round.id).then((ok) => {
      if (!ok) throw new Error('round not ready');
    });
    const closing = ready.then(() => setEtatPartie(round.id, 'finished'));
    try {
      await notifyPromise(closing, {
        loading: 'Validation...',
        success: <b>Partie terminée !</b>,
        error: <b>Erreur lors de la validation.</b>,
      });
    } catch {
      // The notification tells. A round not found ready shows the tables the core holds.
      const notReady = await ready.then(
        () => false,
        () => true,
      );
      if (notReady) readAgain(round.id);
      return;
    }
    await reload();
  });

  return { draw, validate };
}

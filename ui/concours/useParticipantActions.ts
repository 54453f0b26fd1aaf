import { lockConcours } from '../lib/api/concours';
import { exportParticipants, importParticipants } from '../lib/api/files';
import { deleteParticipant } from '../lib/api/participants';
import { errorText } from '../lib/errors';
import type { Participant } from '../lib/records';
import { useSingleFlight } from '../lib/useSingleFlight';
import { confirmDeletion, confirmDialog, DIALOG_COLORS, errorDialog } from '../kit/dialogs';
import { chooseFileToOpen, choosePathToSave } from '../kit/fileDialogs';
import { notifyPromise, notifySuccess, withError } from '../kit/notify';
import { usePage } from '../navigation/PageContext';
import { canLock, lockRefusalText } from './rules';

const CSV = { name: '', extension: 'csv' };

/** The failure shows in the notification; nothing more to do. */
const shownInNotification = () => {};

interface Options {
  concoursId: number;
  modeParticipation: string;
  locked: boolean;
  participants: Participant[];
  reload: () => Promise<unknown>;
}

/**
 * The panel's actions past the entry form, each run once however often it is pressed:
 * deletion, the lock that opens the rounds, and the CSV import and export.
 */
export function useParticipantActions({
  concoursId,
  modeParticipation,
  locked,
  participants,
  reload,
}: Options) {
  const { setPage } = usePage();
  const teams = modeParticipation === 'equipes';

  const remove = useSingleFlight(async (p: Participant) => {
    const confirmed = await confirmDeletion(
      teams ? 'Supprimer cette équipe ?' : 'Supprimer ce participant ?',
    );
    if (!confirmed) return;
    try {
      await deleteParticipant(p.id);
    } catch (e) {
      await errorDialog({
        title: 'Suppression impossible',
        text: errorText(e) || 'Erreur inconnue',
      });
      return;
    }
    await reload();
  });

  const goOn = useSingleFlight(async () => {
    if (locked) {
      setPage('concours-partie');
      return;
    }
    if (!canLock(modeParticipation, participants.length)) {
      await errorDialog({
        title: 'Impossible de lancer le concours',
        text: lockRefusalText(modeParticipation),
      });
      return;
    }
    const confirmed = await confirmDialog({
      title: 'Verrouiller les inscriptions ?',
      content:
        "Après validation, il ne sera plus possible d'ajouter ou de supprimer des participants.",
      icon: 'warning',
      confirmLabel: 'Oui, verrouiller',
      confirmColor: DIALOG_COLORS.destructive,
    });
    if (!confirmed) return;
    try {
      await lockConcours(concoursId);
    } catch (e) {
      // A refused lock shows nothing; the panel stays.
      console.error('lock_concours', e);
      return;
    }
    notifySuccess('Inscriptions verrouillées. Le concours peut commencer !');
    setPage('concours-partie');
  });

  const importCsv = useSingleFlight(async () => {
    const path = await chooseFileToOpen(CSV);
    if (path === null) return;
    const confirmed = await confirmDialog({
      title: 'Importer des participants',
      content:
        'Les participants seront ajoutés à la liste existante. Si un numéro de participant existe déjà, il sera mis à jour avec les nouvelles informations.',
      icon: 'question',
      confirmLabel: 'Importer',
      confirmColor: DIALOG_COLORS.positive,
    });
    if (!confirmed) return;
    await notifyPromise(importParticipants(concoursId, path), {
      loading: 'Import des participants...',
      success: 'Participants importés avec succès',
      error: withError("Erreur lors de l'import : "),
    }).then(reload, shownInNotification);
  });

  const exportCsv = useSingleFlight(async () => {
    const path = await choosePathToSave(CSV, 'Participants.csv');
    if (path === null) return;
    await notifyPromise(exportParticipants(concoursId, path), {
      loading: 'Export des participants...',
      success: 'Participants exportés',
      error: withError("Erreur lors de l'export : "),
    }).catch(shownInNotification);
  });

  return { remove, goOn, importCsv, exportCsv };
}

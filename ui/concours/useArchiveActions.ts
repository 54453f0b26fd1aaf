import { deleteConcours } from '../lib/api/concours';
import { exportConcours, importConcours } from '../lib/api/files';
import type { Concours } from '../lib/records';
import { useSingleFlight } from '../lib/useSingleFlight';
import { confirmDeletion, confirmDialog, DIALOG_COLORS } from '../kit/dialogs';
import { chooseFileToOpen, choosePathToSave } from '../kit/fileDialogs';
import { notifyPromise, withError } from '../kit/notify';
import { exportFileName } from './rules';

const ARCHIVE = { name: 'Concours Belote', extension: 'json' };

/** The failure shows in the notification; the caller only has nothing more to do. */
const shownInNotification = () => {};

interface Options {
  /** Reads the list again. */
  load: () => void;
  onConcoursDeleted?: () => void;
  onConcoursImported?: () => void;
}

/**
 * What the list widget does to tournaments, each run once however often it is pressed:
 * deletion, the archive import and the archive export.
 */
export function useArchiveActions({ load, onConcoursDeleted, onConcoursImported }: Options) {
  const remove = useSingleFlight(async (c: Concours) => {
    const confirmed = await confirmDeletion('Supprimer ce concours ?');
    if (!confirmed) return;
    await notifyPromise(deleteConcours(c.id), {
      loading: 'Suppression...',
      success: 'Concours supprimé',
      error: 'Erreur lors de la suppression',
    }).then(() => {
      load();
      onConcoursDeleted?.();
    }, shownInNotification);
  });

  const importArchive = useSingleFlight(async () => {
    const path = await chooseFileToOpen(ARCHIVE);
    if (path === null) return;
    const confirmed = await confirmDialog({
      title: 'Importer un concours',
      content: 'Le concours sera ajouté à la liste existante.',
      icon: 'question',
      confirmLabel: 'Importer',
      confirmColor: DIALOG_COLORS.positive,
    });
    if (!confirmed) return;
    await notifyPromise(importConcours(path), {
      loading: 'Import du concours...',
      success: 'Concours importé avec succès',
      error: withError("Erreur lors de l'import : "),
    }).then(() => {
      load();
      onConcoursImported?.();
    }, shownInNotification);
  });

  const exportArchive = useSingleFlight(async (c: Concours) => {
    const path = await choosePathToSave(ARCHIVE, exportFileName(c.nom));
    if (path === null) return;
    await notifyPromise(exportConcours(c.id, path), {
      loading: 'Export du concours...',
      success: 'Concours exporté',
      error: withError("Erreur lors de l'export : "),
    }).catch(shownInNotification);
  });

  return { remove, importArchive, exportArchive };
}

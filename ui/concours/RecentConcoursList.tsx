// The tournament list of the home page and of the all-tournaments page: cards that
// open a tournament, with its archive export and its deletion, and the archive import.
import { useCallback, useEffect, useState } from 'react';
import {
  IconArrowUp,
  IconCircleArrowDownFilled,
  IconLayoutGrid,
  IconList,
  IconTrashFilled,
} from '@tabler/icons-react';
import { deleteConcours, listConcours } from '../lib/api/concours';
import { exportConcours, importConcours } from '../lib/api/files';
import type { Concours } from '../lib/records';
import { useLatestOnly } from '../lib/useLatestOnly';
import { useSingleFlight } from '../lib/useSingleFlight';
import { confirmDialog, DIALOG_COLORS } from '../kit/dialogs';
import { chooseFileToOpen, choosePathToSave } from '../kit/fileDialogs';
import { notifyPromise, withError } from '../kit/notify';
import { usePage } from '../navigation/PageContext';
import { IconButton, squareButton } from '../kit/IconButton';
import { exportFileName, shortDateText } from './rules';

export type ConcoursView = 'list' | 'grid';

export interface RecentConcoursListProps {
  /** Handed to list_concours as is; every tournament when absent. */
  limit?: number;
  defaultView?: ConcoursView;
  /** Called after a successful deletion. */
  onConcoursDeleted?: () => void;
  /** Called after a successful import. */
  onConcoursImported?: () => void;
}

const CARD_BUTTON = 'rounded p-1 hover:bg-gray-100';
const ARCHIVE = { name: 'Concours Belote', extension: 'json' };

/** The failure shows in the notification; the caller only has nothing more to do. */
const shownInNotification = () => {};

export function RecentConcoursList({
  limit,
  defaultView = 'list',
  onConcoursDeleted,
  onConcoursImported,
}: RecentConcoursListProps) {
  const { setPage, setEditingConcoursId } = usePage();
  const [concours, setConcours] = useState<Concours[]>([]);
  const [loading, setLoading] = useState(true);
  const [view, setView] = useState<ConcoursView>(defaultView);
  const questions = useLatestOnly();

  const read = useCallback(() => {
    const current = questions.ask();
    listConcours(limit).then(
      (list) => {
        if (!current()) return;
        setConcours(list);
        setLoading(false);
      },
      // The widget keeps showing its loading text.
      (e) => console.error('list_concours', e),
    );
  }, [limit, questions]);
  // The loading text is up from the start; a list read again shows it anew.
  useEffect(() => read(), [read]);
  const load = () => {
    setLoading(true);
    read();
  };

  const open = (c: Concours) => {
    setEditingConcoursId(c.id);
    setPage('concours-edit');
  };

  const remove = useSingleFlight(async (c: Concours) => {
    const confirmed = await confirmDialog({
      title: 'Supprimer ce concours ?',
      content: 'Cette action est irréversible.',
      icon: 'warning',
      confirmLabel: 'Oui, supprimer',
      confirmColor: DIALOG_COLORS.destructive,
      focusCancel: true,
    });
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

  if (loading) return <p className="py-4 text-sm text-text">Chargement...</p>;
  const empty = concours.length === 0;

  return (
    <div className="flex flex-col gap-4">
      {/* The import stands even with no tournament: it is how a new machine gets its archives back. */}
      <div className="flex justify-end gap-2">
        <IconButton
          label="Importer un concours"
          tooltip
          onClick={() => void importArchive()}
          className={squareButton()}
        >
          <IconArrowUp size={18} />
        </IconButton>
        {!empty && (
          <>
            <IconButton
              label="Affichage en liste"
              pressed={view === 'list'}
              onClick={() => setView('list')}
              className={squareButton(view === 'list')}
            >
              <IconList size={18} />
            </IconButton>
            <IconButton
              label="Affichage en grille"
              pressed={view === 'grid'}
              onClick={() => setView('grid')}
              className={squareButton(view === 'grid')}
            >
              <IconLayoutGrid size={18} />
            </IconButton>
          </>
        )}
      </div>

      {empty ? (
        <p className="py-8 text-center text-sm text-gray-500">Aucun concours enregistré.</p>
      ) : (
        <ul
          data-view={view}
          className={
            view === 'grid'
              ? 'grid grid-cols-1 gap-4 sm:grid-cols-2 lg:grid-cols-3 xl:grid-cols-4'
              : 'flex flex-col gap-3'
          }
        >
          {concours.map((c) => (
            <li
              key={c.id}
              data-concours-id={c.id}
              onClick={() => open(c)}
              // Reached with Tab and opened with Enter or Space, as the dashboard's count card.
              tabIndex={0}
              aria-label={c.nom}
              onKeyDown={(e) => {
                if (e.target !== e.currentTarget || (e.key !== 'Enter' && e.key !== ' ')) return;
                e.preventDefault();
                open(c);
              }}
              className="flex cursor-pointer flex-col gap-1 rounded-lg border border-gray-200 bg-white p-4 shadow-card transition-shadow hover:shadow-md focus-visible:outline-2 focus-visible:outline-primary"
            >
              <div className="flex items-start justify-between gap-2">
                <h3 className="min-w-0 break-words text-lg font-bold text-gray-800">{c.nom}</h3>
                <div className="flex shrink-0 items-center gap-1">
                  <IconButton
                    label="Exporter"
                    name={`Exporter ${c.nom}`}
                    tooltip
                    onClick={() => void exportArchive(c)}
                    className={CARD_BUTTON}
                  >
                    <IconCircleArrowDownFilled
                      size={22}
                      style={{ color: 'var(--color-primary)' }}
                    />
                  </IconButton>
                  <IconButton
                    label="Supprimer"
                    name={`Supprimer ${c.nom}`}
                    onClick={() => void remove(c)}
                    className={CARD_BUTTON}
                  >
                    <IconTrashFilled size={22} style={{ color: 'var(--color-accent)' }} />
                  </IconButton>
                </div>
              </div>
              <p className="break-words text-sm text-gray-600">
                {c.lieu ? c.lieu : 'Lieu non défini'}
              </p>
              <p className="text-sm text-gray-500">{shortDateText(c.date)}</p>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

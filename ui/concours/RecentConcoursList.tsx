// The tournament list of the home page and of the all-tournaments page: cards that
// open a tournament, with its archive export and its deletion, and the archive import.
import { useState } from 'react';
import type { Concours } from '../lib/records';
import { usePage } from '../navigation/PageContext';
import { ConcoursCard } from './ConcoursCard';
import { ConcoursListToolbar, type ConcoursView } from './ConcoursListToolbar';
import { useArchiveActions } from './useArchiveActions';
import { useConcoursList } from './useConcoursList';

export type { ConcoursView } from './ConcoursListToolbar';

export interface RecentConcoursListProps {
  /** Handed to list_concours as is; every tournament when absent. */
  limit?: number;
  defaultView?: ConcoursView;
  /** Called after a successful deletion. */
  onConcoursDeleted?: () => void;
  /** Called after a successful import. */
  onConcoursImported?: () => void;
}

export function RecentConcoursList({
  limit,
  defaultView = 'list',
  onConcoursDeleted,
  onConcoursImported,
}: RecentConcoursListProps) {
  const { setPage, setEditingConcoursId } = usePage();
  const { concours, loading, load } = useConcoursList(limit);
  const [view, setView] = useState<ConcoursView>(defaultView);
  const { remove, importArchive, exportArchive } = useArchiveActions({
    load,
    onConcoursDeleted,
    onConcoursImported,
  });

  const open = (c: Concours) => {
    setEditingConcoursId(c.id);
    setPage('concours-edit');
  };

  if (loading) return <p className="py-4 text-sm text-text">Chargement...</p>;
  const empty = concours.length === 0;

  return (
    <div className="flex flex-col gap-4">
      {/* The import stands even with no tournament: it is how a new machine gets its archives back. */}
      <ConcoursListToolbar
        empty={empty}
        view={view}
        onView={setView}
        onImport={() => void importArchive()}
      />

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
            <ConcoursCard
              key={c.id}
              concours={c}
              onOpen={() => open(c)}
              onExport={() => void exportArchive(c)}
              onRemove={() => void remove(c)}
            />
          ))}
        </ul>
      )}
    </div>
  );
}

import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { IconCheck } from '@tabler/icons-react';
import { getClassementPartie } from '../lib/api/parties';
import { updateParticipantLot } from '../lib/api/participants';
import type { ClassementEntry } from '../lib/records';
import { useLatestOnly } from '../lib/useLatestOnly';
import { FloatingInput } from '../kit/FloatingInput';
import { keepUnchanged } from './keepUnchanged';
import { notifyPromise, type NotifyPlace } from '../kit/notify';
import { NO_MATCH, nextInRanking, prizeValue, searchRanking } from './ranking';

/**
 * The ranking up to a round, read again whenever `refresh` changes. Readings
 * overlap while scores are typed: only the latest one asked for is kept.
 */
function useClassement(concoursId: number, partieNumero: number, refresh = 0) {
  const [entries, setEntries] = useState<ClassementEntry[]>([]);
  const [loaded, setLoaded] = useState(false);
  const readings = useLatestOnly();
  useEffect(() => {
    const isLatest = readings.ask();
    getClassementPartie(concoursId, partieNumero)
      .then(
        (list) => {
          if (isLatest()) setEntries((prev) => keepUnchanged(prev, list, (e) => e.participant_id));
        },
        () => {}, // the previous rows stay
      )
      .finally(() => {
        if (isLatest()) setLoaded(true);
      });
  }, [concoursId, partieNumero, refresh, readings]);
  return { entries, setEntries, loaded };
}

interface RowProps {
  entry: ClassementEntry;
  centred: boolean;
  more?: (entry: ClassementEntry) => ReactNode;
}

// Every cell keeps a space on each side (none at the table's outer edges), and the
// figures stay on one line: "#11" and "7" side by side never read as "#117".
const CELL = 'px-2 py-1 first:pl-0 last:pr-0';
const FIGURE = `${CELL} whitespace-nowrap`;

// A score saved changes a few rows of the ranking: the others are not drawn again.
const RankingRow = memo(function RankingRow({ entry: e, centred, more }: RowProps) {
  const figure = centred ? 'text-center' : '';
  return (
    <tr className="border-b border-gray-100">
      <td className={`${FIGURE} ${figure}`}>#{e.rang}</td>
      <td className={`${FIGURE} ${figure}`}>{e.numero}</td>
      <td className={CELL}>{e.label}</td>
      <td className={`${FIGURE} font-semibold ${centred ? 'text-center' : 'text-right'}`}>
        {e.total_points}
      </td>
      {more?.(e)}
    </tr>
  );
});

/**
 * A ranking under its title, with the participant search: the entries' rank, number,
 * label and points, then the cell that `more` gives (figures centred when `centred`).
 */
const RankingTable = memo(function RankingTable({
  title,
  entries,
  head,
  centred,
  more,
}: {
  title: string;
  entries: readonly ClassementEntry[];
  head: ReactNode;
  centred: boolean;
  more?: (entry: ClassementEntry) => ReactNode;
}) {
  const [search, setSearch] = useState('');
  const shown = useMemo(() => searchRanking(entries, search), [entries, search]);
  return (
    <div className="flex min-h-0 flex-col gap-3">
      <h2 className="text-lg font-semibold">{title}</h2>
      <FloatingInput
        label="Rechercher un participant"
        value={search}
        onChange={(e) => setSearch(e.target.value)}
      />
      {shown.length === 0 ? (
        <p className="py-4 text-center text-sm text-gray-500">{NO_MATCH}</p>
      ) : (
        // The header stands above the rows' floating labels.
        <div className="scrollbar-beside max-h-[60vh] overflow-y-auto">
          <table className="w-full text-sm">
            <thead className="sticky top-0 z-20 bg-white">{head}</thead>
            <tbody>
              {shown.map((e) => (
                <RankingRow key={e.participant_id} entry={e} centred={centred} more={more} />
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
});

const PROVISIONAL_HEAD = (
  <tr className="border-b text-left">
    <th className={CELL} />
    <th className={CELL}>N°</th>
    <th className={CELL}>Nom(s)</th>
    <th className={`${CELL} text-right`}>Points</th>
  </tr>
);

const LOADING = <p className="py-4 text-center text-gray-500">Chargement du classement…</p>;

// Drawn again only when its inputs change, not at every change of the page around it.
export const ProvisionalRanking = memo(function ProvisionalRanking({
  concoursId,
  partieNumero,
  refresh,
}: {
  concoursId: number;
  partieNumero: number;
  refresh: number;
}) {
  const { entries, loaded } = useClassement(concoursId, partieNumero, refresh);
  // Only the first reading replaces the panel: later ones (one per saved score) keep
  // the rows and the search field in place until the answer comes.
  if (!loaded) return LOADING;
  return (
    <RankingTable
      title="Classement provisoire"
      entries={entries}
      centred={false}
      head={PROVISIONAL_HEAD}
    />
  );
});

// Prizes are recorded one after the other with Enter, the focus going down the prize
// fields of the right-hand column: their notifications stand at the left, over the ranks
// and names, and each one replaces the one before rather than piling up.
const PRIZE_NOTICE: NotifyPlace = { id: 'lot', position: 'bottom-left' };

export function FinalResults({
  concoursId,
  partieNumero,
}: {
  concoursId: number;
  partieNumero: number;
}) {
  const { entries, setEntries, loaded } = useClassement(concoursId, partieNumero);
  const [drafts, setDrafts] = useState<ReadonlyMap<number, string>>(new Map());
  const fields = useRef(new Map<number, HTMLInputElement>());
  const saving = useRef(new Set<number>());

  if (!loaded) return LOADING;

  const submit = async (entry: ClassementEntry) => {
    const id = entry.participant_id;
    if (saving.current.has(id)) return; // a second Enter while the first is saved
    saving.current.add(id);
    const lot = prizeValue(drafts.get(id) ?? entry.lot ?? '');
    try {
      await notifyPromise(
        updateParticipantLot(id, lot),
        {
          loading: 'Enregistrement...',
          success: <b>Lot enregistré !</b>,
          error: <b>Erreur lors de l'enregistrement du lot.</b>,
        },
        PRIZE_NOTICE,
      );
    } catch {
      return; // the notification says so; row, draft and focus stay
    } finally {
      saving.current.delete(id);
    }
    setEntries((list) => list.map((e) => (e.participant_id === id ? { ...e, lot } : e)));
    const next = nextInRanking(entries, id);
    if (next !== null) fields.current.get(next)?.focus();
  };

  return (
    <RankingTable
      title="Résultats du concours"
      entries={entries}
      centred
      head={
        <tr className="border-b text-center">
          <th className={CELL}>Classement</th>
          <th className={CELL}>N°</th>
          <th className={CELL}>Nom(s)</th>
          <th className={CELL}>Points total</th>
          <th className={CELL}>Lot remporté</th>
        </tr>
      }
      more={(e) => (
        <td className={CELL}>
          <form
            className="flex items-center gap-2"
            onSubmit={(ev) => {
              ev.preventDefault();
              void submit(e);
            }}
          >
            <FloatingInput
              ref={(el) => {
                if (el) fields.current.set(e.participant_id, el);
                else fields.current.delete(e.participant_id);
              }}
              label="Lot"
              name="lot"
              value={drafts.get(e.participant_id) ?? e.lot ?? ''}
              onChange={(ev) => {
                const text = ev.target.value;
                setDrafts((d) => new Map(d).set(e.participant_id, text));
              }}
            />
            {/* Drawn like the kit's button without its per-button style work: there is one a row. */}
            <button
              type="submit"
              aria-label="Enregistrer le lot"
              className="flex h-9 shrink-0 cursor-pointer items-center justify-center rounded bg-primary px-2.5 text-white hover:bg-secondary active:translate-y-px"
            >
              <IconCheck size={18} />
            </button>
          </form>
        </td>
      )}
    />
  );
}

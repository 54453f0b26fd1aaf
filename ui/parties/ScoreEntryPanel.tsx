import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { getParticipants } from '../lib/api/participants';
import { getTables, updateTableScore } from '../lib/api/tables';
import type { Concours, Table } from '../lib/records';
import { FloatingInput } from '../kit/FloatingInput';
import { useLazyBoxes, type LazyBoxes } from '../kit/lazyBox';
import { keepUnchanged } from './keepUnchanged';
import { ScoreField } from './ScoreField';
import { createScoreSaver, type Side } from './scoreSaver';
import { filterTables, HINT_UNSAVED, numeroById, sideLabel, sideText, tableLook } from './scores';
import { useCardInSight } from './useCardInSight';

export interface ScoreEntryPanelProps {
  partieId: number;
  concours: Concours;
  readOnly: boolean;
  /** Raised by the page when the round's tables must be read again. */
  reread: number;
  /** A save of this round is about to be sent. */
  onSaving: (partieId: number) => void;
  /** A table's saves have settled and its tables are read again. */
  onSaved: (partieId: number) => void;
}

interface CardProps {
  table: Table;
  concours: Concours;
  numeros: ReadonlyMap<number, number>;
  readOnly: boolean;
  busy: boolean;
  unsavedA: boolean;
  unsavedB: boolean;
  onScore: (table: Table, side: Side, value: number | null) => void;
  lazy: LazyBoxes;
}

const TableCard = memo(function TableCard({
  table,
  concours,
  numeros,
  readOnly,
  busy,
  unsavedA,
  unsavedB,
  onScore,
  lazy,
}: CardProps) {
  const [refused, setRefused] = useState<Record<Side, string | null>>({ a: null, b: null });
  const look = tableLook(table, concours);
  const title = `Table ${table.numero}`;
  const label = (side: Side) =>
    sideLabel(
      concours.mode_participation,
      sideText(side === 'a' ? table.equipe_a : table.equipe_b, numeros),
    );
  // A text the field cannot read says why before a save that failed does.
  const hint = (side: Side) =>
    refused[side] ?? ((side === 'a' ? unsavedA : unsavedB) ? HINT_UNSAVED : null);
  const field = (side: Side) => (
    <ScoreField
      label={label(side)}
      stored={side === 'a' ? table.score_a : table.score_b}
      disabled={readOnly}
      busy={busy}
      hint={hint(side)}
      onRefused={(why) => setRefused((was) => (was[side] === why ? was : { ...was, [side]: why }))}
      onScore={(value) => onScore(table, side, value)}
    />
  );
  return (
    <section
      // What its height depends on: the message and the fields' hints, and the lengths of
      // the title and the sides' labels, which may wrap (their figures are of one width).
      ref={lazy.box(
        [
          look.message,
          hint('a'),
          hint('b'),
          title.length,
          label('a').length,
          label('b').length,
        ].join('|'),
      )}
      aria-label={`Table ${table.numero}`}
      data-etat={table.etat}
      // Brought into sight with room around it: below, for a message to come without the
      // field moving, and, where the actions stand at the page's foot, for them.
      className={`scroll-mt-4 scroll-mb-16 rounded-lg p-3 shadow-card max-lg:scroll-mb-32 ${look.card}`}
    >
      {/* Five columns, one for the title and two for each side, but the title's never
          narrower than "Table 12": where the card is narrow the sides give it room. */}
      <div className="grid grid-cols-[minmax(max-content,1fr)_minmax(0,2fr)_minmax(0,2fr)] items-start gap-2">
        <span className="whitespace-nowrap font-bold">{title}</span>
        {field('a')}
        {field('b')}
      </div>
      {look.message !== null && (
        <p className={`mt-2 text-xs italic ${look.tone}`}>
          <b>Note :</b> {look.message}
        </p>
      )}
    </section>
  );
});

const sideKey = (tableId: number, side: Side) => `${tableId}:${side}`;

export const ScoreEntryPanel = memo(function ScoreEntryPanel({
  partieId,
  concours,
  readOnly,
  reread,
  onSaving,
  onSaved,
}: ScoreEntryPanelProps) {
  const [tables, setTables] = useState<Table[]>([]);
  const [numeros, setNumeros] = useState<ReadonlyMap<number, number>>(new Map());
  const [busy, setBusy] = useState<ReadonlySet<number>>(new Set());
  const [unsaved, setUnsaved] = useState<ReadonlySet<string>>(new Set());
  const [tableFilter, setTableFilter] = useState('');
  const [participantFilter, setParticipantFilter] = useState('');

  // Readings of the tables overlap: only the latest one asked for is shown.
  const asked = useRef(0);
  const shown = useRef(0);
  const readTables = useCallback(
    async (after?: Promise<unknown>): Promise<boolean> => {
      const seq = ++asked.current;
      try {
        const list = await getTables(partieId);
        await after;
        if (seq > shown.current) {
          shown.current = seq;
          // The cards are drawn now, before the ranking and the check that the answer sets off.
          flushSync(() => setTables((prev) => keepUnchanged(prev, list, (t) => t.id)));
        }
        return true;
      } catch (e) {
        console.error('Erreur lors du chargement des tables :', e);
        return false; // the cards stay as they were
      }
    },
    [partieId],
  );

  useEffect(() => {
    const numbers = getParticipants(concours.id).then(
      (list) => setNumeros(numeroById(list)),
      // the side numbers stay as they were
      (e) => console.error('Erreur lors du chargement des participants :', e),
    );
    // Both are asked for at once; the cards are first drawn with their side numbers, so
    // that a long round is drawn once, not once with "?" and again with the numbers.
    void readTables(numbers);
  }, [readTables, concours.id]);

  const readFor = useRef(reread);
  useEffect(() => {
    if (reread === readFor.current) return;
    readFor.current = reread;
    void readTables();
  }, [reread, readTables]);

  // The page's callbacks change with its state; the saver lives as long as the panel.
  const hooks = useRef({ onSaving, onSaved });
  hooks.current = { onSaving, onSaved };
  const saver = useMemo(
    () =>
      createScoreSaver({
        save: updateTableScore,
        reload: readTables,
        onBusy: (id, on) =>
          setBusy((prev) => {
            const next = new Set(prev);
            if (on) next.add(id);
            else next.delete(id);
            return next;
          }),
        onSaving: () => hooks.current.onSaving(partieId),
        onSaved: () => hooks.current.onSaved(partieId),
        onStored: (id, side, stored) =>
          setUnsaved((prev) => {
            const key = sideKey(id, side);
            if (prev.has(key) === !stored) return prev;
            const next = new Set(prev);
            if (stored) next.delete(key);
            else next.add(key);
            return next;
          }),
        onError: (e) => console.error('Erreur sauvegarde score :', e),
      }),
    [readTables, partieId],
  );
  const onScore = useCallback(
    (table: Table, side: Side, value: number | null) => saver.change(table, side, value),
    [saver],
  );

  const { onFocus, onBlur } = useCardInSight();
  const lazy = useLazyBoxes();

  const shownTables = useMemo(
    () => filterTables(tables, tableFilter, participantFilter, numeros),
    [tables, tableFilter, participantFilter, numeros],
  );

  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap items-center gap-3">
        <h2 className="text-lg font-semibold">Saisie des scores</h2>
        <span className="text-sm text-gray-600">Rechercher par :</span>
        <div className="w-28">
          <FloatingInput
            label="N° table"
            type="number"
            min={1}
            size="sm"
            value={tableFilter}
            onChange={(e) => setTableFilter(e.target.value)}
          />
        </div>
        <div className="w-28">
          <FloatingInput
            label={concours.mode_participation === 'equipes' ? 'N° équipe' : 'N° participant'}
            type="number"
            min={1}
            size="sm"
            value={participantFilter}
            onChange={(e) => setParticipantFilter(e.target.value)}
          />
        </div>
      </div>
      <div className="grid grid-cols-1 gap-3 xl:grid-cols-2" onFocus={onFocus} onBlur={onBlur}>
        {shownTables.map((t) => (
          <TableCard
            key={t.id}
            table={t}
            concours={concours}
            numeros={numeros}
            readOnly={readOnly}
            busy={busy.has(t.id)}
            unsavedA={unsaved.has(sideKey(t.id, 'a'))}
            unsavedB={unsaved.has(sideKey(t.id, 'b'))}
            onScore={onScore}
            lazy={lazy}
          />
        ))}
      </div>
    </div>
  );
});

import { useEffect, useState } from 'react';
import { getParticipants } from '../lib/api/participants';
import { getPartie } from '../lib/api/parties';
import { getTables } from '../lib/api/tables';
import type { Concours, Table } from '../lib/records';
import { useLatestOnly } from '../lib/useLatestOnly';
import { HallHeader } from './HallHeader';

/** A table side as the hall shows it: the participants' numbers, never their names. */
export function sideNumbers(side: string, numeros: ReadonlyMap<number, number>): string {
  let ids: unknown;
  try {
    ids = JSON.parse(side);
  } catch {
    return '?';
  }
  if (!Array.isArray(ids)) return '?';
  return ids
    .map((id) => (typeof id === 'number' ? numeros.get(id) : undefined) ?? '?')
    .join(' et ');
}

export function RoundView({ concours, numero }: { concours: Concours; numero: number }) {
  const [tables, setTables] = useState<Table[]>([]);
  const [numeros, setNumeros] = useState<ReadonlyMap<number, number>>(new Map());
  // Another round shows nothing of the one before, from its first frame.
  const round = `${concours.id}:${numero}`;
  const [shown, setShown] = useState(round);
  if (shown !== round) {
    setShown(round);
    setTables([]);
    setNumeros(new Map());
  }

  // Answers for a round no longer shown are dropped.
  const readings = useLatestOnly();
  useEffect(() => {
    const isLatest = readings.ask();
    // Failures leave the header alone on screen: nothing to tell the players.
    getPartie(concours.id, numero)
      .then((p) => getTables(p.id))
      .then(
        (t) => isLatest() && setTables(t),
        () => {},
      );
    getParticipants(concours.id).then(
      (ps) => isLatest() && setNumeros(new Map(ps.map((p) => [p.id, p.numero]))),
      () => {},
    );
  }, [concours.id, numero, readings]);

  return (
    <div className="flex h-full w-full flex-col gap-4 overflow-hidden bg-background text-text">
      <HallHeader nom={concours.nom} pill={`Partie ${numero}`} />
      <div
        className="grid min-h-0 flex-1 content-start overflow-y-auto px-6 pb-28"
        style={{
          gridTemplateColumns: 'repeat(auto-fit, minmax(14rem, 1fr))',
          gap: 'var(--ui-gap)',
        }}
      >
        {tables.map((t) => (
          <div
            key={t.id}
            data-testid="table-card"
            className="rounded-xl border border-gray-200 bg-white shadow-card"
            style={{ padding: 'var(--ui-padding)', fontSize: 'var(--ui-font-base)' }}
          >
            <p
              className="text-center font-bold text-primary"
              style={{ fontSize: 'var(--ui-font-title)' }}
            >
              Table {t.numero}
            </p>
            <div
              className="grid grid-cols-2"
              style={{ gap: 'var(--ui-gap)', marginTop: 'var(--ui-gap)' }}
            >
              <span className="rounded-lg bg-primary px-2 py-1 text-center font-semibold text-white">
                {sideNumbers(t.equipe_a, numeros)}
              </span>
              <span className="rounded-lg bg-primary px-2 py-1 text-center font-semibold text-white">
                {sideNumbers(t.equipe_b, numeros)}
              </span>
            </div>
          </div>
        ))}
      </div>
    </div>
  );
}

// A created tournament: its settings (read only) beside its registrations.
import { useEffect, useState } from 'react';
import { getConcours } from '../lib/api/concours';
import type { Concours } from '../lib/records';
import { usePageAreaHeight } from '../kit/pageArea';
import { useLatestOnly } from '../lib/useLatestOnly';
import { usePageTitle } from '../navigation/PageTitleContext';
import { ConcoursForm } from './ConcoursForm';
import { ParticipantsPanel } from './ParticipantsPanel';

const PANEL = 'min-h-0 min-w-0 rounded-xl border border-gray-200 bg-white p-4 shadow-card';

export default function ConcoursEditPage({ concoursId }: { concoursId: number }) {
  const { setTitle, setConcoursTitle } = usePageTitle();
  // Each tournament gets a page of its own (the route keys it by the id): it starts loading.
  const [state, setState] = useState<{ concours: Concours } | 'loading' | 'failed'>('loading');

  const readings = useLatestOnly();
  const pageHeight = usePageAreaHeight('--page-height');

  useEffect(() => {
    const isLatest = readings.ask();
    getConcours(concoursId).then(
      (concours) => {
        if (!isLatest()) return;
        setState({ concours });
        setTitle(concours.nom);
        setConcoursTitle(concours.nom);
      },
      (e) => {
        console.error('get_concours', e);
        if (isLatest()) setState('failed');
      },
    );
  }, [concoursId, setTitle, setConcoursTitle, readings]);

  if (state === 'loading') return <p className="py-6 text-sm text-text">Chargement...</p>;
  if (state === 'failed')
    return <p className="py-6 text-sm text-accent">Erreur : concours introuvable.</p>;

  const { concours } = state;
  return (
    <div className="grid grid-cols-1 gap-6 py-6 lg:h-full lg:grid-cols-2 lg:grid-rows-1">
      <div className={PANEL}>
        <ConcoursForm key={concours.id} mode="edit" defaultValues={concours} />
      </div>
      {/* Stacked, the registrations stand whole in the window once scrolled to (the page's
          space above and below left out): the list scrolls within its card. */}
      <div ref={pageHeight} className={`${PANEL} max-lg:h-[calc(var(--page-height)-3rem)]`}>
        <ParticipantsPanel
          concoursId={concours.id}
          modeParticipation={concours.mode_participation}
          locked={concours.inscriptions_bloquees !== 0}
        />
      </div>
    </div>
  );
}

// The home page: how many tournaments there are, and the latest ones.
import { useCallback, useEffect, useLayoutEffect, useState } from 'react';
import { Card } from '@mantine/core';
import { IconTrophy } from '@tabler/icons-react';
import { countConcours } from '../lib/api/concours';
import { useLatestOnly } from '../lib/useLatestOnly';
import { NewConcoursButton } from '../concours/NewConcoursButton';
import { RecentConcoursList } from '../concours/RecentConcoursList';
import { useBreadcrumbs } from '../navigation/BreadcrumbsContext';
import { usePage } from '../navigation/PageContext';

export function DashboardPage() {
  const { setPage } = usePage();
  const { setCustomText, reset } = useBreadcrumbs();
  const [count, setCount] = useState<number | null>(null);

  // Before the frame is drawn, both ways: the greeting comes with the page's first frame,
  // and the next page's first frame has its own trail.
  useLayoutEffect(() => {
    setCustomText('Bienvenue 👋');
    return reset;
  }, [setCustomText, reset]);

  // Read again after a deletion: an earlier reading that answers last is dropped.
  const readings = useLatestOnly();
  const readCount = useCallback(() => {
    const isLatest = readings.ask();
    countConcours().then(
      (n) => isLatest() && setCount(n),
      () => {
        // Not reported: the card keeps what it showed.
      },
    );
  }, [readings]);
  useEffect(readCount, [readCount]);

  return (
    <div className="flex min-h-full w-full flex-col gap-10 px-4 py-6 md:px-8">
      <div className="flex flex-row gap-4">
        <Card
          role="button"
          tabIndex={0}
          onClick={() => setPage('concours')}
          onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && setPage('concours')}
          padding="0.5rem"
          className="w-64 cursor-pointer bg-primary! text-white hover:bg-secondary!"
        >
          <div className="flex items-center justify-between">
            <span className="text-5xl font-bold leading-tight text-white">{count ?? '—'}</span>
            <IconTrophy size={32} className="text-white" aria-hidden />
          </div>
          <p className="mt-2 text-sm text-white">Nombre total de concours</p>
        </Card>
      </div>

      <div className="flex flex-col gap-5">
        <div className="flex flex-col gap-4 md:flex-row md:items-center md:justify-between">
          <h2 className="text-xl font-semibold text-gray-700">Concours ajoutés récemment</h2>
          <NewConcoursButton onClick={() => setPage('concours-new')} />
        </div>
        {/* An import changes the count as a deletion does: on a new installation the first
            archive would otherwise stand beside a count of 0. */}
        <RecentConcoursList
          limit={4}
          defaultView="grid"
          onConcoursDeleted={readCount}
          onConcoursImported={readCount}
        />
      </div>
    </div>
  );
}

import { useEffect, useState } from 'react';
import { getConcours } from '../lib/api/concours';
import type { Concours } from '../lib/records';
import { useLatestOnly } from '../lib/useLatestOnly';
import { usePageTitle } from '../navigation/PageTitleContext';

/**
 * The tournament of the page, read when the page opens; its name becomes the frame's
 * tournament title. `loading` holds until the reading ends, whether it succeeds or not.
 */
export function useTournament(concoursId: number) {
  const { setConcoursTitle } = usePageTitle();
  const [concours, setConcours] = useState<Concours | null>(null);
  const [loading, setLoading] = useState(true);
  const readings = useLatestOnly();

  useEffect(() => {
    const isLatest = readings.ask();
    getConcours(concoursId)
      .then(
        (c) => {
          if (!isLatest()) return;
          setConcours(c);
          setConcoursTitle(c.nom);
        },
        (e) => console.error('Erreur chargement concours', e),
      )
      .finally(() => {
        if (isLatest()) setLoading(false);
      });
  }, [concoursId, setConcoursTitle, readings]);

  return { concours, loading };
}

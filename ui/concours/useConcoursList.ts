import { useCallback, useEffect, useState } from 'react';
import { listConcours } from '../lib/api/concours';
import type { Concours } from '../lib/records';
import { useLatestOnly } from '../lib/useLatestOnly';

/**
 * The tournaments of the list widget, read when it is shown, when `limit` changes and by
 * `load`, which shows the loading text anew. Only the latest reading counts; a failed one
 * leaves the loading text up.
 */
export function useConcoursList(limit: number | undefined) {
  const [concours, setConcours] = useState<Concours[]>([]);
  const [loading, setLoading] = useState(true);
  const readings = useLatestOnly();

  const read = useCallback(() => {
    const isLatest = readings.ask();
    listConcours(limit).then(
      (list) => {
        if (!isLatest()) return;
        setConcours(list);
        setLoading(false);
      },
      // The widget keeps showing its loading text.
      (e) => console.error('list_concours', e),
    );
  }, [limit, readings]);
  // The loading text is up from the start; a list read again shows it anew.
  useEffect(() => read(), [read]);
  const load = () => {
    setLoading(true);
    read();
  };

  return { concours, loading, load };
}

import { useCallback, useEffect, useState } from 'react';
import type { Concours, Partie } from '../lib/records';
import { useLatestOnly } from '../lib/useLatestOnly';
import { usePageTitle } from '../navigation/PageTitleContext';
import { loadParties } from './loadParties';
import { arrivalTab, sortParties, tabTitle, type Tab } from './rounds';

/**
 * The tournament's rounds in number order and the tab selected. The rounds are read once
 * the tournament is held (created first on a first visit) and again by `reload`; each
 * reading selects the tab of arrival. Once they are read, the page title names the tab.
 */
export function useRounds(concours: Concours | null) {
  const { setTitle } = usePageTitle();
  const [parties, setParties] = useState<Partie[]>([]);
  const [tab, setTab] = useState<Tab>(1);
  const [read, setRead] = useState(false);
  const readings = useLatestOnly();

  const reload = useCallback(() => {
    const isLatest = readings.ask();
    if (!concours) return Promise.resolve();
    return loadParties(concours.id, concours.nb_parties)
      .then(sortParties)
      .then(
        (sorted) => {
          if (!isLatest()) return;
          setParties(sorted);
          setTab(arrivalTab(sorted));
        },
        // rounds and tab stay as they were
        (e) => console.error('Erreur lors du chargement des parties :', e),
      )
      .finally(() => {
        if (isLatest()) setRead(true);
      });
  }, [concours, readings]);

  useEffect(() => {
    void reload();
  }, [reload]);

  useEffect(() => {
    if (read) setTitle(tabTitle(tab));
  }, [read, tab, setTitle]);

  return { parties, tab, setTab, reload };
}

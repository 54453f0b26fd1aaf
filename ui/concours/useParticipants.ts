import { useCallback, useEffect, useState } from 'react';
import { getParticipants } from '../lib/api/participants';
import type { Participant } from '../lib/records';
import { useLatestOnly } from '../lib/useLatestOnly';

/**
 * The tournament's participants as the core lists them (by number), read when the panel
 * opens or its tournament changes and again by `reload`. Only the latest reading counts:
 * one for another tournament, or once the panel is gone, is dropped.
 */
export function useParticipants(concoursId: number) {
  const [participants, setParticipants] = useState<Participant[]>([]);
  const readings = useLatestOnly();

  /** Whether the list read is the one shown. */
  const reload = useCallback(() => {
    const isLatest = readings.ask();
    return getParticipants(concoursId).then(
      (list) => {
        if (!isLatest()) return false;
        setParticipants(list);
        return true;
      },
      (e) => {
        // The list stays as it was.
        console.error('get_participants', e);
        return false;
      },
    );
  }, [concoursId, readings]);
  useEffect(() => {
    void reload();
  }, [reload]);

  return { participants, reload };
}

import { useEffect, useState } from 'react';
import { getVersion } from '../lib/bridge';
import { useLatestOnly } from '../lib/useLatestOnly';

/** The application's version, empty until it arrives (and when it cannot be read). */
export function useAppVersion(): string {
  const [version, setVersion] = useState('');
  const readings = useLatestOnly();
  useEffect(() => {
    const isLatest = readings.ask();
    getVersion().then(
      (v) => isLatest() && setVersion(v),
      () => {}, // the version stays empty
    );
  }, [readings]);
  return version;
}

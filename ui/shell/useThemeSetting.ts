import { useEffect, useState } from 'react';
import { getSetting, setSetting } from '../lib/api/settings';
import { useLatestOnly } from '../lib/useLatestOnly';
import { applyTheme, THEME_STORAGE_KEY, type ThemeName } from './theme';

/**
 * The stored theme, read when the page opens ("default" when the reading fails), and the
 * choice of another: kept in local storage, applied to this window, then stored.
 */
export function useThemeSetting() {
  const [loading, setLoading] = useState(true);
  const [theme, setTheme] = useState<string>('default');
  const readings = useLatestOnly();

  useEffect(() => {
    const isLatest = readings.ask();
    getSetting('theme', 'default')
      .then(
        (v) => isLatest() && setTheme(typeof v === 'string' ? v : 'default'),
        () => isLatest() && setTheme('default'),
      )
      .finally(() => isLatest() && setLoading(false));
  }, [readings]);

  const choose = (id: ThemeName) => {
    try {
      localStorage.setItem(THEME_STORAGE_KEY, id);
    } catch {
      // Storage unavailable: the stored setting still keeps the choice.
    }
    setTheme(id);
    applyTheme(id);
    // No notification for a theme change, whatever the answer.
    setSetting('theme', id, 'enum').catch(() => {});
  };

  return { loading, theme, choose };
}

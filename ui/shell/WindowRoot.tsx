import { useEffect, useState } from 'react';
import { MantineProvider } from '@mantine/core';
import { currentLabel, getCurrentWindow, getWindowByLabel } from '../lib/bridge';
import { getSetting } from '../lib/api/settings';
import { EcranSallePage } from '../salle/EcranSallePage';
import { kitTheme } from './kitTheme';
import { MainLayout } from './MainLayout';
import { usePage } from './PageContext';
import { PageTitleProvider } from './PageTitleContext';
import { pageFor } from './routes';
import { SplashPage } from './SplashPage';
import { applyTheme } from './theme';

/** Closing the main window takes the other windows with it, so the program ends. */
export async function destroyOtherWindows(): Promise<void> {
  try {
    const splash = await getWindowByLabel('splash');
    if (splash) await splash.destroy();
    const salle = await getWindowByLabel('ecran-salle');
    if (salle) await salle.destroy();
  } catch {
    // The main window closes all the same.
  }
}

const preventContextMenu = (e: Event) => e.preventDefault();

export function WindowRoot() {
  const { page, editingConcoursId } = usePage();
  const [label, setLabel] = useState<string | null>(null);

  useEffect(() => {
    document.addEventListener('contextmenu', preventContextMenu);
    document.documentElement.classList.remove('dark');

    const own = currentLabel();
    setLabel(own);

    let unlisten: (() => void) | null = null;
    let gone = false;
    if (own === 'main') {
      getCurrentWindow()
        .onCloseRequested(destroyOtherWindows)
        .then(
          (u) => {
            if (gone) u();
            else unlisten = u;
          },
          () => {},
        );
    }

    getSetting('theme', 'default').then(
      (v) => applyTheme(v),
      () => {}, // the pre-theme script already painted the stored palette
    );

    return () => {
      gone = true;
      unlisten?.();
      document.removeEventListener('contextmenu', preventContextMenu);
    };
  }, []);

  if (label === null) return null;
  if (label === 'splash') return <SplashPage />;

  return (
    <MantineProvider theme={kitTheme} forceColorScheme="light">
      <PageTitleProvider>
        {label === 'ecran-salle' ? (
          <EcranSallePage />
        ) : (
          <MainLayout>{pageFor(page, editingConcoursId)}</MainLayout>
        )}
      </PageTitleProvider>
    </MantineProvider>
  );
}

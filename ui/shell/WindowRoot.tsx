import { useEffect, useState, type ComponentType } from 'react';
import { currentLabel, thisWindow, getWindowByLabel } from '../lib/bridge';
import { getSetting } from '../lib/api/settings';
import { applyTheme } from './theme';
import { loadedWindowRoot, loadWindowRoot } from './windowRoots';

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
  // Set once the window's label is known and its root has loaded.
  const [Root, setRoot] = useState<ComponentType | null>(() => loadedWindowRoot(currentLabel()));

  useEffect(() => {
    document.addEventListener('contextmenu', preventContextMenu);
    document.documentElement.classList.remove('dark');

    const own = currentLabel();
    let unlisten: (() => void) | null = null;
    let gone = false;
    loadWindowRoot(own).then(
      (root) => {
        if (!gone) setRoot(() => root);
      },
      (e) => console.error(e),
    );
    if (own === 'main') {
      thisWindow()
        .onCloseRequested(destroyOtherWindows)
        .then(
          (u) => {
            if (gone) u();
            else unlisten = u;
          },
          // Unheard, the window still closes; only the other windows are left to the user.
          (e) => console.error(e),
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

  // Until its code has arrived the window shows its background colour.
  return Root ? <Root /> : null;
}
